/*
 * Holiday and birthday tip windows and the controller that fills them. A TipWindow is built as one
 * kind and shows only that kind's text widget; rollOpen grows it upward from a one-pixel strip to
 * full size. TipsController owns both windows. tick() calls run() when the schedule says today is
 * due. run() reads both holiday files, logs their problems, and fills and opens the holiday tip;
 * it then counts today's birthdays and opens the birthday tip when there are any.
 */
#include "TipWindow.h"
#include "ui_TipWindow.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "HolidayFile.h"
#include "Log.h"
#include "ProgramState.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

using namespace Qt::StringLiterals;

TipsController *g_tipsController = nullptr;

TipWindow::TipWindow(Kind kind, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_ui(new Ui::TipWindow)
    , m_kind(kind)
{
    m_ui->setupUi(this);
    // The kind hides the other text widget; setText and text() test the same kind, so they always
    // address the visible one.
    if (kind == Holidays) {
        setObjectName(u"holidayTip"_s);
        setFixedSize(259, 144);
        m_ui->birthdayText->hide();
        m_ui->pictureStrip->setText(u"节日提醒"_s);
    } else {
        setObjectName(u"birthdayTip"_s);
        setWindowTitle(u"生日提醒"_s);
        setFixedSize(254, 138);
        m_ui->holidayText->hide();
        m_ui->pictureStrip->setText(u"生日提醒"_s);
    }
    // OK only hides the window, which stays available for the next run.
    connect(m_ui->okButton, &QPushButton::clicked, this, &QWidget::hide);
}

TipWindow::~TipWindow()
{
    delete m_ui;
}

void TipWindow::setText(const QString &text)
{
    if (m_kind == Holidays)
        m_ui->holidayText->setPlainText(text);
    else
        m_ui->birthdayText->setText(text);
}

QString TipWindow::text() const
{
    return m_kind == Holidays ? m_ui->holidayText->toPlainText() : m_ui->birthdayText->text();
}

void TipWindow::rollOpen(const QRect &available)
{
    const QPoint at = HolidayTips::tipPosition(available, size());
    const QRect target(at, size());
    // The start rectangle is one pixel high on the target's bottom row, so the animation grows the
    // window upward into place.
    setGeometry(QRect(at.x(), target.bottom(), target.width(), 1));
    show();
    raise();
    auto *roll = new QPropertyAnimation(this, "geometry", this);
    roll->setDuration(500);
    roll->setStartValue(QRect(at.x(), target.bottom(), target.width(), 1));
    roll->setEndValue(target);
    // The animation is parented to the window and deletes itself when the 500 ms roll ends.
    roll->start(QAbstractAnimation::DeleteWhenStopped);
}

TipsController::TipsController(QObject *parent)
    : QObject(parent)
    , holidayTip(new TipWindow(TipWindow::Holidays))
    , birthdayTip(new TipWindow(TipWindow::Birthdays))
{
    // This is a replaceable function. Without a primary screen, it falls back to a 1024 by 768
    // area at the origin.
    availableArea = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    };
}

TipsController::~TipsController()
{
    // Both windows were created without a parent, so the controller deletes them.
    delete holidayTip;
    delete birthdayTip;
}

void TipsController::tick()
{
    if (schedule.due(Clock::today()))
        run();
}

void TipsController::run()
{
    const QDate today = Clock::today();
    // The next run is due on the next date whatever happens below.
    schedule.ran(today);

    const HolidayFile::ReadResult provided = HolidayFile::read(AppPath + QString::fromUtf16(HolidayFile::ProvidedFileName));
    const HolidayFile::ReadResult user = HolidayFile::read(AppPath + QString::fromUtf16(HolidayFile::UserFileName));
    // A failed read is logged but does not stop the run; that file's holidays are still passed on.
    for (const HolidayFile::ReadResult *r : {&provided, &user}) {
        if (!r->ok())
            LogError(u"Code:177501,设置生日祝福和节假日提醒时发生错误,"_s + r->error);
    }
    const HolidayTips::HolidayLines lines = HolidayTips::holidayLines(provided.holidays, user.holidays, today);
    for (const QString &problem : lines.problems)
        LogError(u"Code:177501,设置生日祝福和节假日提醒时发生错误,"_s + problem);
    // The text is set even when there are no lines, so stale lines never remain. The tip opens
    // only when there are lines and the setting allows.
    holidayTip->setText(lines.lines.join(u'\n'));
    if ((HolidaysTip & 0xFF) != 0 && !lines.lines.isEmpty())
        holidayTip->rollOpen(availableArea());

    const HolidayTips::BirthdayCount birthdays = HolidayTips::birthdayCount(ADOConnection1(), today);
    // On a count failure, the run logs the error, shows a box and stops; the holiday tip may
    // already be open.
    if (!birthdays.ok()) {
        LogError(u"Code:179901,处理生日问候提示时发生错误,"_s + birthdays.error + u"\n\r参数[sSql]: "_s + birthdays.sql);
        Dialogs::messageBox(nullptr, u"访问当地数据表linkman出错！"_s, u"提示"_s, Dialogs::Ok);
        return;
    }
    // With no birthdays, the birthday tip keeps its old text and is not opened.
    if (birthdays.count > 0) {
        birthdayTip->setText(u"您好，今天您有"_s + QString::number(birthdays.count) + u"位朋友过生日"_s);
        if ((BirthdayTip & 0xFF) != 0)
            birthdayTip->rollOpen(availableArea());
    }
}
