/*
 * Edits an MMS message as a list of slides, each holding a picture or video, a sound, text and a
 * duration, and turns it into a stored package. SlideList holds the slides and which one is
 * current, and Filmstrip draws them. The form fields mirror the current slide: they write back
 * through slideFieldChanged, while showCurrentSlide loads them with signals blocked. Confirm and
 * export check the subject and slides, build with SlidePackager, then save to MmsFileStore as a
 * new draft or an edited row and hand the package to the host. Each opening gets a fresh editor
 * through open.
 */
#include "MmsEditor.h"
#include "ui_MmsEditor.h"

#include "Ansi.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Filmstrip.h"
#include "InputHold.h"
#include "MmsEditorRules.h"
#include "MmsFileStore.h"
#include "MmsPreviewDialog.h"
#include "PersonalFlags.h"
#include "PickedFile.h"
#include "ProgramFolder.h"
#include "ProgramState.h"
#include "SaveFile.h"
#include "SheetTableModel.h"
#include "SlideList.h"
#include "SlidePackager.h"
#include "SlidePicture.h"
#include "StoredPackage.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using namespace MmsEditorRules;
using MmsPackageFormat::isBlank;
using MmsPackageFormat::trimBlanks;

// Empty until set from outside. While it is empty, setEditingEnabled disables the library buttons
// and openLibrary does nothing.
std::function<QString(QWidget *, const QString &)> MmsEditor::materialLibrary;
// Like materialLibrary, the two flag hooks are tested before each call, and their buttons stay
// disabled while they are unset.
std::function<void(MmsEditor *)> MmsEditor::importFlags;
std::function<void(MmsEditor *)> MmsEditor::insertFlag;

namespace {

using MmsPackageFormat::MaxSlides;
const QString Hint = u"提示"_s;

// A function-local guarded pointer: it turns null once the last opened editor is deleted, so
// current() returns null between openings.
QPointer<MmsEditor> &openEditor()
{
    static QPointer<MmsEditor> editor;
    return editor;
}

int box(QWidget *owner, const QString &text, const QString &caption = Hint, Dialogs::Icon icon = Dialogs::NoIcon)
{
    return Dialogs::messageBox(owner, text, caption, Dialogs::Ok, icon);
}

QString lowerSuffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the final dot counts and case is ignored: "photo.Final.JPG" gives ".jpg", and a name
    // with no dot gives an empty suffix.
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// A text file picked for a slide: a byte-order mark decides, else UTF-8 when the bytes are valid
// UTF-8, else the system's code page (GBK), which the program has always read.
QString decodeTextFile(const QByteArray &bytes)
{
    // The byte-order mark is stripped before decoding so it does not end up as a character in the
    // slide text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The decoder records invalid sequences, so a single byte that is not valid UTF-8 sends the
    // whole file to the code page instead.
    if (!utf8.hasError())
        return text;
    return Ansi::fromAnsi(bytes);
}

// The slide keeps line breaks as CR LF, the text field as LF.
QString memoTextOf(const QString &slideText)
{
    QString text = slideText;
    // CR LF is replaced first so it becomes one LF, then lone CRs: "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

QString MmsEditor::newMode()
{
    return u"新建彩信"_s;
}

QString MmsEditor::editMode()
{
    return u"编辑彩信"_s;
}

MmsEditor::MmsEditor(MmsEditorHost *host, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MmsEditor)
    , m_host(host)
    , m_editMode(newMode())
{
    m_ui->setupUi(this);
    // Fixed at the designed size, because the phone view, the picture and the text area are placed
    // at fixed coordinates.
    setFixedSize(size());
    m_ui->phoneView->setScreenRect(QRect(PictureBoxLeft, PictureBoxTop, PictureBoxSide, ViewHeight));

    // The filmstrip draws from this same SlideList, so the strip and the fields always see one
    // list.
    m_slides = new SlideList(this);
    m_filmstrip = new Filmstrip(m_slides, m_ui->filmstripArea);
    m_filmstrip->setObjectName(u"filmstrip"_s);
    m_ui->filmstripArea->setFixedSize(m_filmstrip->size());

    m_deleteMenu = new QMenu(this);
    m_deleteMenu->setObjectName(u"deleteItemMenu"_s);
    QAction *deletePicture = m_deleteMenu->addAction(u"删除图片/视频"_s);
    QAction *deleteSound = m_deleteMenu->addAction(u"删除声音"_s);
    QAction *deleteText = m_deleteMenu->addAction(u"删除文字"_s);
    // Each delete action is enabled only when its field holds something, checked just before the
    // menu opens.
    connect(m_deleteMenu, &QMenu::aboutToShow, this, [=, this] {
        deletePicture->setEnabled(!m_ui->pictureEdit->text().isEmpty());
        deleteSound->setEnabled(!m_ui->soundEdit->text().isEmpty());
        deleteText->setEnabled(!m_ui->slideTextEdit->toPlainText().isEmpty());
    });
    // Clearing a field fires its change signal, so slideFieldChanged writes the empty value into
    // the slide.
    connect(deletePicture, &QAction::triggered, m_ui->pictureEdit, &QLineEdit::clear);
    connect(deleteSound, &QAction::triggered, m_ui->soundEdit, &QLineEdit::clear);
    connect(deleteText, &QAction::triggered, m_ui->slideTextEdit, &QPlainTextEdit::clear);
    m_ui->deleteItemButton->setMenu(m_deleteMenu);

    m_libraryMenu = new QMenu(this);
    m_libraryMenu->setObjectName(u"pictureLibraryMenu"_s);
    QAction *pictures = m_libraryMenu->addAction(u"图片库"_s);
    m_libraryMenu->addSeparator();
    QAction *videos = m_libraryMenu->addAction(u"视频库"_s);
    connect(pictures, &QAction::triggered, this, [this] { openLibrary(u"图片素材库"_s, true); });
    connect(videos, &QAction::triggered, this, [this] { openLibrary(u"视频素材库"_s, true); });
    m_ui->pictureLibraryButton->setMenu(m_libraryMenu);
    connect(m_ui->soundLibraryButton, &QPushButton::clicked, this, [this] { openLibrary(u"铃声素材库"_s, false); });
    connect(m_ui->importExcelButton, &QPushButton::clicked, this, [this] {
        if (importFlags)
            importFlags(this);
    });
    connect(m_ui->insertFlagButton, &QPushButton::clicked, this, [this] {
        if (insertFlag)
            insertFlag(this);
    });

    // Whole seconds only; an empty field leaves the slide's duration as it is.
    m_ui->durationEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,3}"_s), this));
    // The filter watches typed keys in the subject to refuse '|' and stop at the length limit.
    // Pasted text is handled in subjectChanged.
    m_ui->subjectEdit->installEventFilter(this);

    connect(m_ui->subjectEdit, &QLineEdit::textChanged, this, &MmsEditor::subjectChanged);
    // These kind numbers are the ones slideFieldChanged and refreshSlideView switch on: 0 picture,
    // 1 sound, 2 text, 3 duration.
    connect(m_ui->durationEdit, &QLineEdit::textChanged, this, [this] { slideFieldChanged(3); });
    connect(m_ui->pictureEdit, &QLineEdit::textChanged, this, [this] { slideFieldChanged(0); });
    connect(m_ui->soundEdit, &QLineEdit::textChanged, this, [this] { slideFieldChanged(1); });
    connect(m_ui->slideTextEdit, &QPlainTextEdit::textChanged, this, [this] { slideFieldChanged(2); });
    connect(m_filmstrip, &Filmstrip::slideClicked, this, &MmsEditor::showCurrentSlide);

    connect(m_ui->newButton, &QPushButton::clicked, this, &MmsEditor::startNewMessage);
    connect(m_ui->importButton, &QPushButton::clicked, this, &MmsEditor::importPackage);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &MmsEditor::exportPackage);
    connect(m_ui->deleteAllButton, &QPushButton::clicked, this, &MmsEditor::deleteAllSlides);
    connect(m_ui->previewButton, &QPushButton::clicked, this, &MmsEditor::showPreview);
    connect(m_ui->addSlideButton, &QPushButton::clicked, this, &MmsEditor::addSlide);
    connect(m_ui->deleteSlideButton, &QPushButton::clicked, this, &MmsEditor::deleteCurrentSlide);
    connect(m_ui->confirmButton, &QPushButton::clicked, this, &MmsEditor::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->pickPictureButton, &QPushButton::clicked, this, &MmsEditor::pickPicture);
    connect(m_ui->pickSoundButton, &QPushButton::clicked, this, &MmsEditor::pickSound);
    connect(m_ui->pickTextButton, &QPushButton::clicked, this, &MmsEditor::pickText);

    // One empty slide of 120 seconds to start with.
    m_slides->addSlide();
    setEditingEnabled(true);
    showCurrentSlide();
    // The advice label depends only on the host's product text when the editor is built.
    m_ui->sizeAdviceLabel->setVisible(showsSizeAdvice(m_host ? m_host->productText() : QString()));
}

MmsEditor::~MmsEditor()
{
    delete m_ui;
}

int MmsEditor::open(MmsEditorHost *host, const MmsEditorRequest &request, QWidget *owner)
{
    // Each use has its own editor, freed when it closes, so none is left over from before.
    auto *editor = new MmsEditor(host, owner);
    // Recorded before prepare, so current() finds this editor while the request loads and while it
    // runs modally.
    openEditor() = editor;
    editor->prepare(request);
    const int result = editor->exec();
    // The editor is deleted right after exec, so callers must read the result from the return
    // value.
    delete editor;
    return result;
}

MmsEditor *MmsEditor::current()
{
    return openEditor();
}

void MmsEditor::prepare(const MmsEditorRequest &request)
{
    m_editMode = request.editExisting ? editMode() : newMode();
    m_editAutoId = request.editExisting ? request.editAutoId : 0;
    m_packageProductId = request.productId;
    m_personalMode = request.personalMode;
    // An empty package text leaves the single empty slide made by the constructor.
    if (!request.packageText.isEmpty())
        loadPackage(request.packageFileName, request.packageText);
}

void MmsEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from the window system, skip this step. The show
    // started by exec sets the mode-dependent title and buttons.
    if (event->spontaneous())
        return;
    setWindowTitle(m_personalMode ? u"个性化彩信"_s : u"创建彩信"_s);
    m_ui->confirmButton->setText(m_personalMode ? u"提交"_s : u"确定"_s);
    m_ui->importExcelButton->setVisible(m_personalMode);
    m_ui->insertFlagButton->setVisible(m_personalMode);
}

void MmsEditor::done(int result)
{
    // The compose window shows the new package size and refreshes its boxes and preview.
    if (m_host && m_host->currentProductType() == 2)
        m_host->postRefresh();
    QDialog::done(result);
}

// ---- The current slide ----

void MmsEditor::showCurrentSlide()
{
    // The four fields are filled with their signals blocked. Without the blockers, each setText
    // would write straight back into the slide through slideFieldChanged.
    const int current = m_slides->currentSlide();
    const MmsSlide slide = m_slides->slide(current);
    {
        const QSignalBlocker b1(m_ui->durationEdit);
        const QSignalBlocker b2(m_ui->pictureEdit);
        const QSignalBlocker b3(m_ui->soundEdit);
        const QSignalBlocker b4(m_ui->slideTextEdit);
        // Slides are numbered from 1. With current at 0 the field shows 120, and slideFieldChanged
        // stores nothing.
        m_ui->durationEdit->setText(QString::number(current > 0 ? slide.duration : 120));
        m_ui->pictureEdit->setText(slide.pictureFile);
        m_ui->soundEdit->setText(slide.soundFile);
        m_ui->slideTextEdit->setPlainText(memoTextOf(slide.text));
    }
    // Kind 3 redraws both the picture and the text area.
    refreshSlideView(3);
}

QString MmsEditor::slideTextOf(const QString &memoText) const
{
    QString text = memoText;
    // The reverse of memoTextOf: "a\nb" is stored as "a\r\nb".
    text.replace(u'\n', u"\r\n"_s);
    return text;
}

void MmsEditor::slideFieldChanged(int kind)
{
    const int current = m_slides->currentSlide();
    // With no current slide, edits are not stored anywhere.
    if (current == 0)
        return;
    switch (kind) {
    case 0:
        m_slides->setItem(current, SlideList::Item::Picture, m_ui->pictureEdit->text());
        break;
    case 1:
        m_slides->setItem(current, SlideList::Item::Sound, m_ui->soundEdit->text());
        break;
    case 2:
        m_slides->setItem(current, SlideList::Item::Text, slideTextOf(m_ui->slideTextEdit->toPlainText()));
        break;
    case 3:
        // A duration is not drawn anywhere.
        m_slides->setItem(current, SlideList::Item::Duration, m_ui->durationEdit->text());
        // Returns before the redraw, so typing a duration does not reload the picture.
        return;
    }
    refreshSlideView(kind);
}

void MmsEditor::refreshSlideView(int kind)
{
    if (kind == 0 || kind == 3) {
        // The picture box's geometry depends on the file named. A zero height skips loading the
        // image, and the label is cleared.
        const QRect geometry = pictureGeometry(m_ui->pictureEdit->text());
        m_ui->slidePicture->setGeometry(geometry);
        const QImage image = geometry.height() > 0 ? m_filmstrip->currentPicture(geometry.size()) : QImage();
        if (image.isNull())
            m_ui->slidePicture->clear();
        else
            m_ui->slidePicture->setPixmap(QPixmap::fromImage(image));
    }
    const QRect picture = m_ui->slidePicture->geometry();
    m_ui->slideTextView->setPlainText(m_ui->slideTextEdit->toPlainText());
    // The text view fills the space below the picture: with a picture 100 high, the text starts
    // right under it and gets ViewHeight minus 100.
    m_ui->slideTextView->setGeometry(PictureBoxLeft, picture.top() + picture.height(), PictureBoxSide,
                                     ViewHeight - picture.height());
    updateSizeLabel();
}

void MmsEditor::updateSizeLabel()
{
    const qint64 total = m_slides->totalSize();
    // The line shows the current slide number, the slide count, the total size and the picture,
    // sound and text bytes from SlideList.
    m_ui->sizeLabel->setText(sizeLine(m_slides->currentSlide(), m_slides->count(), total, m_slides->pictureBytes(),
                                      m_slides->soundBytes(), m_slides->textBytes()));
}

void MmsEditor::setEditingEnabled(bool enabled)
{
    // Disabling also empties every field with signals blocked, so the clearing is not written into
    // any slide. Enabling leaves the fields as they are.
    if (!enabled) {
        const QSignalBlocker b1(m_ui->durationEdit);
        const QSignalBlocker b2(m_ui->pictureEdit);
        const QSignalBlocker b3(m_ui->soundEdit);
        const QSignalBlocker b4(m_ui->slideTextEdit);
        m_ui->subjectEdit->clear();
        m_ui->pictureEdit->clear();
        m_ui->soundEdit->clear();
        m_ui->slideTextEdit->clear();
        m_ui->slideTextView->clear();
        m_ui->slidePicture->clear();
        m_ui->durationEdit->setText(u"120"_s);
    }
    const QList<QWidget *> controls = {m_ui->addSlideButton, m_ui->deleteSlideButton, m_ui->deleteItemButton,
                                       m_ui->confirmButton, m_ui->previewButton, m_ui->pickPictureButton,
                                       m_ui->pickSoundButton, m_ui->pickTextButton, m_ui->subjectEdit,
                                       m_ui->durationEdit, m_ui->pictureEdit, m_ui->soundEdit, m_ui->slideTextEdit};
    for (QWidget *control : controls)
        control->setEnabled(enabled);
    m_ui->pictureLibraryButton->setEnabled(enabled && bool(materialLibrary));
    m_ui->soundLibraryButton->setEnabled(enabled && bool(materialLibrary));
    // The flag buttons follow only whether their hooks are set, not the enabled argument.
    m_ui->importExcelButton->setEnabled(bool(importFlags));
    m_ui->insertFlagButton->setEnabled(bool(insertFlag));
}

// ---- The subject ----

bool MmsEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->subjectEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Backspace and keys that give no text, such as arrows and modifiers, pass through
        // untouched.
        if (key->key() == Qt::Key_Backspace || key->text().isEmpty())
            return QDialog::eventFilter(watched, event);
        const int length = subjectLength(m_ui->subjectEdit->text());
        // At exactly the limit, further characters are swallowed. A '|' is swallowed at any
        // length.
        if (key->text().contains(u'|') || length == SubjectLimit)
            return true;
        // Above the limit, one character is removed and the key is dropped, bringing the text back
        // toward the limit.
        if (length > SubjectLimit) {
            m_ui->subjectEdit->backspace();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MmsEditor::subjectChanged()
{
    // Guards against re-entry, because the setText calls below fire textChanged again.
    if (m_inSubjectChange)
        return;
    m_inSubjectChange = true;
    QString text = m_ui->subjectEdit->text();
    if (text.contains(u'|')) {
        // A pasted "|" goes as a typed one would never have come.
        text.remove(u'|');
        m_ui->subjectEdit->setText(text);
    }
    // Only text over the limit is cut down by fittedSubject and reported; text exactly at the
    // limit is kept.
    if (subjectLength(text) > SubjectLimit) {
        text = fittedSubject(text);
        m_ui->subjectEdit->setText(text);
        box(this, u"超过最大长度(这里汉字占3个字符左右的长度)!"_s);
    }
    m_ui->subjectLengthLabel->setText(subjectLengthText(text));
    m_inSubjectChange = false;
}

// ---- Pickers ----

void MmsEditor::pickPicture()
{
    const QString caption = u"选择视频/图片"_s;
    const QString path = Dialogs::getOpenFileName(this, caption, QString(),
                                                  u"JPG文件,GIF文件; 3GP文件 (*.jpg *.gif *.3gp)"_s);
    if (path.isEmpty())
        return;
    // The suffix is checked even though the dialog filters, because a typed name is not held to
    // the filter.
    const QString suffix = lowerSuffix(path);
    if (suffix != u".gif"_s && suffix != u".jpg"_s && suffix != u".3gp"_s) {
        box(this, u"选择的文件类型不是3GP，或不是JPG和GIF，请重新选择！"_s, caption, Dialogs::Information);
        return;
    }
    // Refused before anything of it is read: a picture or video larger than a package can carry,
    // or a FIFO or a device under a picture's name.
    if (const QString refused = PickedFile::refusal(path, MmsPackageFormat::MaxPartFileBytes); !refused.isEmpty()) {
        box(this, refused, caption, Dialogs::Warning);
        return;
    }
    // The path is set before the image check, so a picture that cannot be drawn is still kept in
    // the slide.
    setPicturePath(path);
    if (suffix != u".3gp"_s) {
        // Told once here; from then on it is drawn blank.
        QString error;
        if (SlidePicture::load(path, QSize(PictureBoxSide, PictureBoxSide), &error).isNull())
            box(this, QDir::toNativeSeparators(path) + u"\n"_s + error, caption, Dialogs::Warning);
    }
}

void MmsEditor::pickSound()
{
    const QString caption = u"选择声音"_s;
    const QString path = Dialogs::getOpenFileName(this, caption, QString(), u"铃声文件(mid;amr) (*.mid *.amr)"_s);
    if (path.isEmpty())
        return;
    const QString suffix = lowerSuffix(path);
    if (suffix != u".mid"_s && suffix != u".amr"_s) {
        box(this, u"选择的文件类型不是规定类型，请重新选择！"_s, caption, Dialogs::Information);
        return;
    }
    if (const QString refused = PickedFile::refusal(path, MmsPackageFormat::MaxPartFileBytes); !refused.isEmpty()) {
        box(this, refused, caption, Dialogs::Warning);
        return;
    }
    setSoundPath(path);
}

void MmsEditor::pickText()
{
    const QString caption = u"导入文字"_s;
    const QString path = Dialogs::getOpenFileName(this, caption, QString(), u"TXT文件 (*.txt)"_s);
    if (path.isEmpty())
        return;
    if (lowerSuffix(path) != u".txt"_s) {
        box(this, u"选择的文件类型不是TXT，请重新选择！"_s, caption, Dialogs::Information);
        return;
    }
    // Refused before it is read when it could be no slide's text; a larger read than a moment's
    // is made off the window thread, with the window's input held.
    QByteArray bytes;
    QString error;
    // A false result with an empty error text shows nothing and changes nothing.
    if (!PickedFile::readHeld(this, path, MmsPackageFormat::MaxSlideTextFileBytes, &bytes, &error)) {
        if (!error.isEmpty())
            box(this, error, caption, Dialogs::Warning);
        return;
    }
    // The text is split with the package format's line splitter and joined again with LF, so the
    // file's line ends come out as the text field's LF.
    const QString text = decodeTextFile(bytes);
    QStringList lines;
    MmsPackageFormat::forEachLine(QStringView(text), [&lines](QStringView line) { lines.append(line.toString()); });
    m_ui->slideTextEdit->setPlainText(lines.join(u'\n'));
}

void MmsEditor::setPicturePath(const QString &path)
{
    m_ui->pictureEdit->setText(path);
}

void MmsEditor::setSoundPath(const QString &path)
{
    m_ui->soundEdit->setText(path);
}

void MmsEditor::openLibrary(const QString &libraryName, bool picture)
{
    if (!materialLibrary)
        return;
    // An empty path means nothing was chosen and leaves the field as it is.
    const QString path = materialLibrary(this, libraryName);
    if (path.isEmpty())
        return;
    if (picture)
        setPicturePath(path);
    else
        setSoundPath(path);
}

// ---- Slide commands ----

void MmsEditor::startNewMessage()
{
    // Asks only when there is content to lose, and Cancel is the default answer.
    if (m_slides->hasContent()
        && Dialogs::messageBox(this, u"该操作将删除当前的已经编辑的帧，是否继续？"_s, Hint, Dialogs::OkCancel,
                               Dialogs::Warning, Dialogs::IdCancel)
               != Dialogs::IdOk)
        return;
    m_editMode = newMode();
    m_editAutoId = 0;
    m_slides->clear();
    // The files unpacked from a loaded package are let go together with the slides.
    m_unpacked.reset();
    m_slides->addSlide();
    m_ui->subjectEdit->clear();
    setEditingEnabled(true);
    showCurrentSlide();
}

void MmsEditor::addSlide()
{
    // When the count already equals MaxSlides, nothing is added.
    if (m_slides->count() >= MaxSlides) {
        box(this, u"最大不能超过15帧!"_s);
    } else {
        m_slides->addSlide();
        showCurrentSlide();
    }
    // The size label is refreshed in both cases.
    updateSizeLabel();
}

void MmsEditor::deleteCurrentSlide()
{
    // After the last slide is deleted, editing is switched off, which also blanks the fields.
    m_slides->deleteSlide(m_slides->currentSlide());
    showCurrentSlide();
    if (m_slides->count() == 0)
        setEditingEnabled(false);
    updateSizeLabel();
}

void MmsEditor::deleteAllSlides()
{
    if (Dialogs::messageBox(this, u"确定删除当前的全部帧?"_s, Hint, Dialogs::OkCancel, Dialogs::Warning,
                            Dialogs::IdCancel)
        != Dialogs::IdOk)
        return;
    m_slides->clear();
    m_unpacked.reset();
    setEditingEnabled(false);
    updateSizeLabel();
}

void MmsEditor::showPreview()
{
    MmsPreviewDialog::showSlides(this, m_slides->slides());
}

// ---- Confirm, build, save ----

void MmsEditor::confirm()
{
    // Disabled during the checks and the save so a second click cannot save twice. It is
    // re-enabled unless the dialog closes.
    m_ui->confirmButton->setEnabled(false);
    bool closing = false;
    if (trimBlanks(m_ui->subjectEdit->text()).isEmpty()) {
        box(this, u"主题不能为空!!"_s);
    } else if (m_slides->count() == 0) {
        box(this, u"目前为空帧!!"_s);
    } else if (const int empty = m_slides->firstEmptySlide(); empty > 0) {
        box(this, u"第"_s + QString::number(empty) + u"帧为空!!"_s);
    } else if (m_personalMode) {
        // The personalised flags take it from here.
    } else if (saveMms(0)) {
        setEditingEnabled(false);
        closing = true;
    }
    if (closing) {
        // accept() goes through done(), which posts the host refresh before the dialog closes.
        accept();
        return;
    }
    m_ui->confirmButton->setEnabled(true);
}

bool MmsEditor::checkBeforeBuild(const QString &noSlideText)
{
    if (trimBlanks(m_ui->subjectEdit->text()).isEmpty()) {
        box(this, u"主题不能为空！"_s, Hint, Dialogs::Warning);
        m_ui->subjectEdit->setFocus();
        return false;
    }
    if (const int empty = m_slides->firstEmptySlide(); empty > 0) {
        box(this, u"第%1帧为空!!!"_s.arg(empty), Hint, Dialogs::Warning);
        // goToSlide takes the same 1-based number that firstEmptySlide reports, so the empty slide
        // is shown.
        m_slides->goToSlide(empty);
        showCurrentSlide();
        return false;
    }
    if (m_slides->count() == 0) {
        box(this, noSlideText, Hint, Dialogs::Warning);
        return false;
    }
    // A character GBK cannot hold would go out as "?": refused here, naming where it is.
    const int unencodable = SlidePackager::unencodableText(m_ui->subjectEdit->text(), m_slides->slides());
    if (unencodable < 0) {
        box(this, u"主题中含有无法保存的字符，请修改！"_s, Hint, Dialogs::Warning);
        m_ui->subjectEdit->setFocus();
        return false;
    }
    if (unencodable > 0) {
        box(this, u"第%1帧的文字中含有无法保存的字符，请修改！"_s.arg(unencodable), Hint, Dialogs::Warning);
        m_slides->goToSlide(unencodable);
        showCurrentSlide();
        return false;
    }
    return true;
}

MmsEditor::Built MmsEditor::buildPackage(int record, QString *error)
{
    // Building needs product type 2 on the host. Any other type, or no host, builds nothing.
    if (!m_host || m_host->currentProductType() != 2)
        return Built::NotForProduct;
    QList<MmsSlide> slides = m_slides->slides();
    auto textParts = SlidePackager::TextParts::UnlessBlank;
    if (m_personalMode) {
        // Each text with the flags of the row; it goes out as filled in, blanks too.
        textParts = SlidePackager::TextParts::UnlessEmpty;
        // Works on copies, so the flags are filled in for the given sheet record without touching
        // the slides being edited.
        for (MmsSlide &slide : slides)
            slide.text = PersonalFlags::substitute(slide.text, m_flagList, m_flagSource.get(), record);
        // A value from the sheet that GBK cannot hold would go out as "?".
        if (const int slide = SlidePackager::unencodableText(QString(), slides); slide > 0) {
            if (error)
                *error = u"第%1帧的文字中含有无法保存的字符，请修改！"_s.arg(slide);
            return Built::Failed;
        }
    }
    PackagedMms built;
    if (!SlidePackager::build(slides, m_package.from, m_package.title, AppPath, &built, error, textParts))
        return Built::Failed;
    m_package.fileName = built.fileName;
    m_package.frameNum = built.frames;
    // The product id is taken from the host at build time, and the size limit in saveMms is read
    // for this product.
    m_packageProductId = m_host->currentProductId();
    m_package.size = built.packageSize;
    // The shown size is derived from the build's real size, and the size limit is checked against
    // it.
    m_package.sizeShow = shownSize(built.realSize);
    m_package.mmsFile = built.text;
    return Built::Yes;
}

bool MmsEditor::saveMms(int record)
{
    if (!checkBeforeBuild(u"空帧不能保存！"_s))
        return false;
    m_package.from = packageFrom(Clock::today());
    m_package.title = trimBlanks(m_ui->subjectEdit->text());
    QString error;
    switch (buildPackage(record, &error)) {
    case Built::NotForProduct:
        // Nothing was built: nothing is stored or handed over.
        box(this, u"必须先选择产品类型!"_s);
        return false;
    case Built::Failed:
        box(this, error, Hint, Dialogs::Warning);
        return false;
    case Built::Yes:
        break;
    }
    // The limit comes from the product the package was built for and is compared with the shown
    // size, not the package size.
    const qint64 limit = GetProductField(m_packageProductId, u"iMms_VideoSize"_s).toLongLong();
    if (overLimit(m_package.sizeShow, limit)) {
        box(this, overLimitText(m_package.sizeShow, limit), Hint, Dialogs::Warning);
        return false;
    }
    // Any package file left under the program folder by the build is removed. The package text
    // itself stays in m_package.mmsFile.
    QFile::remove(AppPath + m_package.fileName);

    QString autoId;
    if (!m_personalMode) {
        MmsFileStore store;
        const QDateTime now = Clock::now();
        // The row's own id goes to the compose window: package names repeat within a second.
        qint64 id = m_editAutoId;
        MmsFileStore::Saved saved = MmsFileStore::Saved::Failed;
        // Edit mode updates the row named by m_editAutoId through saveEdited, which may set a
        // different id. New mode inserts a draft, where a negative id means failure.
        if (m_editMode == editMode()) {
            saved = store.saveEdited(&id, m_package, now, &error);
        } else {
            id = store.insertDraft(m_package, now, &error);
            saved = id < 0 ? MmsFileStore::Saved::Failed : MmsFileStore::Saved::Inserted;
        }
        if (saved == MmsFileStore::Saved::Failed) {
            box(this, u"出错："_s + error, u"异常提示"_s, Dialogs::Error);
            return false;
        }
        box(this, saved == MmsFileStore::Saved::Updated ? u"已经保存"_s : u"已经保存到草稿箱"_s);
        // Edit mode keeps the id that was saved, so a further save updates the same row.
        if (m_editMode == editMode())
            m_editAutoId = id;
        autoId = QString::number(id);
        // After a successful save the slides are cleared before the package goes to the host.
        m_slides->clear();
        m_unpacked.reset();
        showCurrentSlide();
    }

    // In personal mode nothing was stored, so the AutoID handed over is empty.
    RMmspackBaseinfo package;
    package.AutoID = autoId;
    package.PrdID = m_packageProductId;
    package.FileName = m_package.fileName;
    package.From = m_package.from;
    package.Title = m_package.title;
    package.Size = int(m_package.size);
    package.FrameNum = m_package.frameNum;
    package.SizeShow = int(m_package.sizeShow);
    package.Stream = m_package.mmsFile;
    if (m_host)
        m_host->receivePackage(package);
    return true;
}

// ---- Packages in and out ----

void MmsEditor::loadSlides(const QList<MmsSlide> &slides, const QString &subject)
{
    m_ui->subjectEdit->setText(subject);
    for (const MmsSlide &slide : slides)
        m_slides->appendSlide(slide);
    m_slides->showFirstSlide();
    showCurrentSlide();
    // A package without slides leaves nothing to edit.
    setEditingEnabled(m_slides->count() > 0);
    if (m_slides->count() == 0)
        updateSizeLabel();
}

bool MmsEditor::loadPackage(const QString &fileName, const QByteArray &text)
{
    m_slides->clear();
    m_unpacked.reset();
    LoadedPackage loaded;
    QString error;
    if (!StoredPackage::load(AppPath, fileName, text, &loaded, &error)) {
        box(this, error);
        // A failed load still runs loadSlides with nothing, which disables editing and shows the
        // empty state.
        loadSlides({}, QString());
        return false;
    }
    loadSlides(loaded.slides, loaded.subject);
    // The unpacked files are kept alive while the slides that use them are shown.
    m_unpacked = std::move(loaded.files);
    return true;
}

void MmsEditor::importPackage()
{
    const QString path = Dialogs::getOpenFileName(this, u"导入"_s, QString(), u"彩信文件(*.ems)"_s);
    if (path.isEmpty())
        return;
    qint64 size = 0;
    if (const QString refused = PickedFile::refusal(path, MmsPackageFormat::MaxPackageBytes, &size);
        !refused.isEmpty()) {
        box(this, refused, u"导入"_s, Dialogs::Warning);
        return;
    }
    // A package of more than a moment's read is read and unpacked off the window thread.
    struct Imported
    {
        bool ok = false;
        LoadedPackage loaded;
        QString error;
    };
    const auto importNow = [folder = AppPath, path] {
        Imported imported;
        imported.ok = StoredPackage::importFile(folder, path, &imported.loaded, &imported.error);
        return imported;
    };
    // The slides shown let go of their files first: a package of the same name unpacks to the
    // same names.
    m_slides->clear();
    m_unpacked.reset();
    Imported imported;
    try {
        // Small files are imported on the window thread; larger ones run through InputHold with
        // input held. An abandoned wait leaves the editor emptied.
        imported = size <= PickedFile::WindowThreadReadBytes ? importNow() : InputHold::runAndWait(this, importNow);
    } catch (const AsyncTask::Abandoned &) {
        return;
    }
    LoadedPackage &loaded = imported.loaded;
    const QString &error = imported.error;
    if (!imported.ok) {
        box(this, error);
        loadSlides({}, QString());
        return;
    }
    loadSlides(loaded.slides, loaded.subject);
    m_unpacked = std::move(loaded.files);
    box(this, u"导入完毕"_s);
}

void MmsEditor::exportPackage()
{
    if (!m_slides->hasContent()) {
        box(this, u"当前彩信没有内容!"_s);
        return;
    }
    QString folder = Dialogs::getExistingDirectory(this, u"选择路径"_s);
    if (folder.isEmpty())
        return;
    // Either separator counts as a trailing one; the native separator is added when neither is
    // there.
    if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    // Only a content check comes before the folder dialog; the full check runs after a folder is
    // chosen.
    if (!checkBeforeBuild(u"空帧不能导出！"_s))
        return;
    m_package.from = packageFrom(Clock::today());
    m_package.title = trimBlanks(m_ui->subjectEdit->text());
    QString error;
    switch (buildPackage(0, &error)) {
    case Built::NotForProduct:
        box(this, u"必须先选择产品类型!"_s);
        return;
    case Built::Failed:
        box(this, error, Hint, Dialogs::Warning);
        return;
    case Built::Yes:
        break;
    }
    const bool written = saveFileWhole(folder + m_package.fileName, m_package.mmsFile, &error);
    // The program-folder copy is removed whether or not the export write succeeded.
    QFile::remove(AppPath + m_package.fileName);
    if (!written) {
        box(this, error, Hint, Dialogs::Warning);
        return;
    }
    box(this, u"导出完毕("_s + folder + m_package.fileName + u")"_s);
}

// ---- Personalised flags ----

void MmsEditor::setFlagSource(std::unique_ptr<SheetTableModel> source, const QString &mobileColumn,
                              const QStringList &flags)
{
    // The grid is switched to the new model before the move frees the old source.
    m_ui->flagSourceGrid->setModel(source.get());
    m_flagSource = std::move(source);
    m_mobileColumn = mobileColumn;
    m_flagList = flags;
}

std::optional<QString> MmsEditor::flagValue(int record, const QString &flag) const
{
    return PersonalFlags::flagValue(m_flagSource.get(), record, flag);
}

void MmsEditor::pasteFlag(const QString &flag)
{
    // The flag is also left on the clipboard, when one is available.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(flag);
    // The flag itself is inserted, not whatever the clipboard holds by then.
    QPlainTextEdit *text = m_ui->slideTextEdit;
    // Queued so the insert runs after the current event. The enabled check is made at that moment,
    // so a disabled text field is left alone.
    QMetaObject::invokeMethod(
        text,
        [text, flag] {
            if (text->isEnabled())
                text->insertPlainText(flag);
        },
        Qt::QueuedConnection);
}
