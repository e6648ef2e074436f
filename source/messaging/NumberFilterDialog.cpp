/*
 * A modal editor for a list of numbers. run opens it over a compose window, and a
 * program-initiated show posts an event whose handler loads that window's recipient text, filtered
 * to valid numbers. The buttons import from a file, paste from the clipboard, remove duplicates,
 * delete the selected numbers, clear, copy or export the shown numbers. apply hands the shown list
 * back through replaceRecipients before accepting. Every way of closing passes through done, which
 * empties the list, so each run starts again from the compose window's text.
 */
#include "NumberFilterDialog.h"
#include "ui_NumberFilterDialog.h"

#include "ComposeWindow.h"
#include "Dialogs.h"
#include "ExcelVersion.h"
#include "Log.h"
#include "NumberListFile.h"
#include "PickedFile.h"
#include "RecipientEdit.h"
#include "RecipientList.h"
#include "TableFileChooser.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QScopeGuard>
#include <QShowEvent>

using namespace Qt::StringLiterals;

NumberFilterDialog *g_numberFilterDialog = nullptr;

namespace {

const QString Caption = u"号码处理"_s;

// Shows the wait cursor for the lifetime of the object. The scoped blocks below end it before any
// message box appears.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Version 11 adds .xls, 12 or 14 adds .xlsx, and any other value offers only text and CSV.
QString exportFilter(int version)
{
    if (version == 11)
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls"_s;
    if (version == 12 || version == 14)
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xlsx文件 (*.xlsx) |*.xlsx"_s;
    return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
}

// How often a long fill of the list lets the window draw.
int fillStep(qsizetype total, qsizetype small, qsizetype large)
{
    // A total below 500,001 uses the small step; any larger total uses the large one.
    return int(total < 500001 ? small : large);
}

} // namespace

NumberFilterDialog::NumberFilterDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::NumberFilterDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_ui->progressBar->setVisible(false);
    m_ui->fileNameLabel->setVisible(false);
    m_ui->selectedCountLabel->setVisible(false);
    connect(m_ui->importButton, &QPushButton::clicked, this, &NumberFilterDialog::importFile);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &NumberFilterDialog::exportNumbers);
    connect(m_ui->copyAllButton, &QPushButton::clicked, this, &NumberFilterDialog::copyAll);
    connect(m_ui->pasteButton, &QPushButton::clicked, this, &NumberFilterDialog::pasteNumbers);
    connect(m_ui->deleteSelectedButton, &QPushButton::clicked, this, &NumberFilterDialog::deleteSelected);
    connect(m_ui->clearAllButton, &QPushButton::clicked, this, &NumberFilterDialog::clearAll);
    connect(m_ui->dedupButton, &QPushButton::clicked, this, &NumberFilterDialog::removeDuplicates);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &NumberFilterDialog::apply);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->numberList, &QListWidget::itemSelectionChanged, this, &NumberFilterDialog::updateSelectedCount);
}

NumberFilterDialog::~NumberFilterDialog()
{
    delete m_ui;
}

// An empty caption falls back to "号码处理". The int icon and buttons are cast to Dialogs' enums, and
// the id of the pressed button is returned.
int NumberFilterDialog::box(const QString &text, int icon, int buttons, const QString &caption)
{
    return Dialogs::messageBox(this, text, caption.isEmpty() ? Caption : caption, Dialogs::Buttons(buttons),
                               Dialogs::Icon(icon));
}

void NumberFilterDialog::run(ComposeWindow *compose)
{
    // m_compose is set only for the duration of the modal exec. The load event and apply therefore
    // reach the compose window only while run is active.
    m_compose = compose;
    exec();
    m_compose = nullptr;
}

void NumberFilterDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading is posted rather than done here, so the dialog is drawn before a long list is read.
    // A spontaneous show, such as a restore, does not reload.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_LOADNUMBERS)));
}

bool NumberFilterDialog::event(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_LOADNUMBERS)) {
        // Without a compose window the list loads from empty text and stays empty.
        loadNumberText(m_compose ? m_compose->recipientList->toPlainText() : QString());
        return true;
    }
    return QDialog::event(event);
}

void NumberFilterDialog::done(int result)
{
    // accept and reject both end here, so every close empties the list and resets both counts.
    m_ui->numberList->clear();
    m_ui->countLabel->setText(u"当前显示号码有 0 个"_s);
    m_ui->selectedCountLabel->setVisible(false);
    QDialog::done(result);
}

QStringList NumberFilterDialog::numbers() const
{
    QStringList list;
    list.reserve(m_ui->numberList->count());
    for (int i = 0, n = m_ui->numberList->count(); i < n; ++i)
        list << m_ui->numberList->item(i)->text();
    return list;
}

void NumberFilterDialog::showCount()
{
    m_ui->countLabel->setText(u"当前显示号码有 "_s + QString::number(m_ui->numberList->count()) + u" 个"_s);
}

void NumberFilterDialog::resetSelectedCount()
{
    m_ui->selectedCountLabel->setText(u"当前选定的号码有 0 个"_s);
    m_ui->selectedCountLabel->setVisible(false);
}

void NumberFilterDialog::updateSelectedCount()
{
    const qsizetype selected = m_ui->numberList->selectedItems().size();
    if (selected == 0) {
        resetSelectedCount();
        return;
    }
    m_ui->selectedCountLabel->setText(u"当前选定的号码有 "_s + QString::number(selected) + u" 个"_s);
    m_ui->selectedCountLabel->setVisible(true);
}

void NumberFilterDialog::appendNumbers(const QStringList &numbers, bool disable)
{
    // The maximum is kept at 1 or more. An empty batch would otherwise leave minimum and maximum
    // both at 0, which QProgressBar shows as a busy indicator.
    m_ui->progressBar->setMaximum(int(std::max<qsizetype>(numbers.size(), 1)));
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->setVisible(true);
    if (disable)
        setEnabled(false);
    // The guard hides the bar and re-enables the dialog on every exit, including a batch that was
    // added without disabling it.
    const auto restore = qScopeGuard([this] {
        m_ui->progressBar->setVisible(false);
        setEnabled(true);
    });
    // The step counts the numbers already shown. Adding 2,500 numbers to an empty list uses slices
    // of 1000, so the bar reads 1000, 2000, then 2500. A total of 500,001 or more moves in slices
    // of 10,000.
    const int step = fillStep(m_ui->numberList->count() + numbers.size(), 1000, 10000);
    // Added in slices, so the window draws its progress on a long list.
    for (qsizetype from = 0; from < numbers.size(); from += step) {
        m_ui->numberList->addItems(numbers.mid(from, step));
        m_ui->progressBar->setValue(int(std::min(from + step, numbers.size())));
        // Lets the bar repaint between slices. When disable was passed, the dialog takes no clicks
        // meanwhile.
        QCoreApplication::processEvents();
    }
    showCount();
}

void NumberFilterDialog::setNumbers(const QStringList &numbers)
{
    m_ui->numberList->clear();
    appendNumbers(numbers, true);
    // setNumbers replaces rather than appends. It also resets the selected count, which no longer
    // matches the cleared list.
    resetSelectedCount();
}

void NumberFilterDialog::loadNumberText(const QString &text)
{
    QStringList numbers;
    {
        const WaitCursor wait;
        // Filtering runs under the wait cursor, which ends before the list fill shows its own
        // progress bar.
        numbers = RecipientList::filterValidNumbers(RecipientList::linesOf(text));
    }
    setNumbers(numbers);
}

void NumberFilterDialog::importFile()
{
    const int version = TableFileChooser::excelVersion(u"37201"_s, u"TFrmMobileNumberFilter.ExcelVersion"_s);
    const QString chosen = Dialogs::getOpenFileName(this, QString(), QString(), TableFileChooser::importFilter(version));
    if (chosen.isEmpty())
        return;
    m_ui->fileNameLabel->setText(chosen);
    // The label shows the name exactly as chosen; the checks and the read use it trimmed.
    const QString name = chosen.trimmed();
    // A non-empty reason from PickedFile::refusal, checked against the size limit NumberListFile
    // gives for that name, is shown and nothing is read.
    if (const QString refused = PickedFile::refusal(name, NumberListFile::maxBytes(name)); !refused.isEmpty()) {
        Dialogs::messageBox(this, refused, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    // The list never holds more than the limit, so a file is read only until it has given more.
    NumberListFile::Numbers found;
    QString error;
    bool read = false;
    {
        const WaitCursor wait;
        read = NumberListFile::readNumbers(name, RecipientList::MaxRecipients, &found, &error);
    }
    // A failed read adds nothing. A text file's reason is shown, while other kinds get a general
    // message, and both are logged under the same code.
    if (!read) {
        if (NumberListFile::kindOf(name) == NumberListFile::Kind::Text) {
            // A text file that cannot be read says why; the list stays as it was.
            LogError(u"Code:42901,执行[TFrmMobileNumberFilter.BtnImportClick]时发生错误,"_s + error);
            box(u"导入失败！\n\r"_s + error, Dialogs::Warning);
        } else {
            LogError(u"Code:42901,执行[TFrmMobileNumberFilter.GetNoListFromExcelSheet]时发生错误,"_s + error);
            box(u"文件打开失败，请确认文件是否被其他应用程序占用或文件无效！"_s, Dialogs::Information);
        }
        return;
    }
    const QStringList &numbers = found.numbers;
    // importRefusal weighs the found count against the count already shown and whether the file
    // was read to its end. Any non-empty reason stops the import.
    const QString refusal = RecipientList::importRefusal(numbers.size(), m_ui->numberList->count(), found.complete);
    if (!refusal.isEmpty()) {
        // A find with no numbers is shown with the information icon; a refusal when numbers were
        // found is shown without an icon.
        if (numbers.isEmpty())
            box(refusal, Dialogs::Information);
        else
            box(refusal, Dialogs::NoIcon, Dialogs::Ok, u"提示"_s);
        return;
    }
    box(u"从指定文件的 "_s + QString::number(found.rows) + u" 行数据中提取了 "_s + QString::number(numbers.size()) +
            u" 个有效号码。"_s,
        Dialogs::Information);
    // The found numbers are appended to the shown ones rather than replacing them.
    appendNumbers(numbers, true);
}

void NumberFilterDialog::pasteNumbers()
{
    QStringList numbers;
    {
        const WaitCursor wait;
        numbers = RecipientList::filterValidNumbers(RecipientList::linesOf(QGuiApplication::clipboard()->text()));
    }
    // A clipboard with no valid number is answered before the limit check.
    if (numbers.isEmpty()) {
        box(u"当前剪贴板中，未发现有效号码！"_s, Dialogs::Information);
        return;
    }
    const QString refusal = RecipientList::pasteRefusal(numbers.size(), m_ui->numberList->count());
    if (!refusal.isEmpty()) {
        box(refusal, Dialogs::NoIcon, Dialogs::Ok, u"提示"_s);
        return;
    }
    // Only OK adds the pasted numbers. They are appended with the dialog left enabled.
    if (box(u"从当前剪贴板数据中提取了 "_s + QString::number(numbers.size()) + u" 个有效号码。是否添加到号码列表？"_s,
            Dialogs::Information, Dialogs::OkCancel)
        != Dialogs::IdOk)
        return;
    appendNumbers(numbers, false);
}

void NumberFilterDialog::removeDuplicates()
{
    if (m_ui->numberList->count() == 0) {
        box(u"号码列表为空！"_s, Dialogs::Warning);
        return;
    }
    // The dialog stays disabled through the read, the sort and the refill. The guard re-enables it
    // on every exit.
    setEnabled(false);
    const auto restore = qScopeGuard([this] { setEnabled(true); });
    QStringList result = numbers();
    {
        const WaitCursor wait;
        RecipientList::sortDistinct(result);
    }
    // The message is shown before the list is refilled, and the refill resets the selection count.
    Dialogs::messageBox(this, RecipientList::dedupMessage(result.size(), 0), Caption, Dialogs::Ok, Dialogs::Information);
    setNumbers(result);
}

void NumberFilterDialog::deleteSelected()
{
    const QList<QListWidgetItem *> selected = m_ui->numberList->selectedItems();
    if (selected.isEmpty()) {
        box(u"请指定选定项！"_s, Dialogs::Warning);
        return;
    }
    const QString count = QString::number(selected.size());
    // Any answer other than Cancel goes on to delete.
    if (box(u"确定要删除选定的 "_s + count + u" 个号码吗？"_s, Dialogs::Question, Dialogs::OkCancel) == Dialogs::IdCancel)
        return;
    {
        const WaitCursor wait;
        // Deleting a QListWidgetItem removes it from its list, so the counts below already see the
        // shorter list.
        qDeleteAll(selected);
    }
    showCount();
    resetSelectedCount();
    box(u"选定的 "_s + count + u" 个号码已被删除！"_s, Dialogs::Information);
}

void NumberFilterDialog::clearAll()
{
    if (m_ui->numberList->count() == 0) {
        box(u"号码列表已为空！"_s, Dialogs::Warning);
        return;
    }
    if (box(u"确定要清空号码列表吗？"_s, Dialogs::Question, Dialogs::OkCancel) != Dialogs::IdOk)
        return;
    m_ui->numberList->clear();
    showCount();
    resetSelectedCount();
    box(u"号码列表清空完毕！"_s, Dialogs::Information);
}

void NumberFilterDialog::copyAll()
{
    if (m_ui->numberList->count() == 0) {
        box(u"号码列表为空！"_s, Dialogs::Warning);
        return;
    }
    {
        const WaitCursor wait;
        // The numbers are joined with CR LF, one per line.
        QGuiApplication::clipboard()->setText(numbers().join(u"\r\n"_s));
    }
    box(u"号码列表已全部复制到剪贴板中！"_s, Dialogs::Information);
}

void NumberFilterDialog::exportNumbers()
{
    if (m_ui->numberList->count() == 0) {
        box(u"号码列表为空！"_s, Dialogs::Warning);
        return;
    }
    const int version = TableFileChooser::excelVersion(u"37201"_s, u"TFrmMobileNumberFilter.ExcelVersion"_s);
    QString fileName = Dialogs::getSaveFileName(this, QString(), QString(), exportFilter(version));
    if (fileName.isEmpty())
        return;
    // A name without a suffix gets ".txt", so "numbers" is saved as "numbers.txt". This happens
    // before the existence check, so the overwrite prompt names the final file.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += u".txt"_s;
    QString result = u"导出号码执行完毕！"_s;
    // Overwriting an existing file needs OK. Any other answer switches the result to the cancel
    // notice and writes nothing.
    if (QFileInfo::exists(fileName)
        && box(u"文件 "_s + fileName + u" 已存在！\r\n是否覆盖该文件？"_s, Dialogs::Information, Dialogs::OkCancel)
               != Dialogs::IdOk) {
        result = u"已取消导出号码操作！"_s;
    } else {
        QString error;
        bool written = false;
        {
            const WaitCursor wait;
            written = NumberListFile::write(fileName, numbers(), &error);
        }
        if (!written) {
            // The failure is logged with a code chosen by whether the file is a workbook. The user
            // sees only the general error.
            const bool workbook = NumberListFile::kindOf(fileName) == NumberListFile::Kind::Workbook;
            LogError(u"Code:%1,执行[TFrmMobileNumberFilter.SaveNoListToFile]时发生错误,"_s.arg(
                         workbook ? u"84701"_s : u"85701"_s)
                     + error);
            result = u"导出号码过程中出现错误！"_s;
        }
    }
    // A single closing message reports whether the export finished, was cancelled or failed.
    box(result, Dialogs::Information);
}

void NumberFilterDialog::apply()
{
    // The list is read before accept, because done empties it.
    const QStringList list = numbers();
    if (m_compose)
        m_compose->replaceRecipients(list);
    accept();
}
