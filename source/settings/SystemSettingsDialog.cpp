#include "SystemSettingsDialog.h"
#include "ui_SystemSettingsDialog.h"

#include "ConfigFiles.h"
#include "Dialogs.h"
#include "Log.h"
#include "ProgramState.h"

#include <QLineEdit>

#include <array>

using namespace Qt::StringLiterals;

QPointer<SystemSettingsDialog> g_systemSettingsDialog;
std::function<QStringList()> SystemSettingsDialog::skinNames;
std::function<void()> SystemSettingsDialog::settingsSaved;

namespace {

constexpr int MinimumInterval = 120;

} // namespace

SystemSettingsDialog::SystemSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::SystemSettingsDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(457, 275);
    // The interval changes only through its arrows.
    if (auto *edit = m_ui->intervalSpin->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    for (QWidget *hidden : std::initializer_list<QWidget *>{m_ui->minimiseHidesCheck, m_ui->holidayTipCheck,
                                                           m_ui->birthdayTipCheck, m_ui->skinLabel, m_ui->skinCombo})
        hidden->hide();
    if (skinNames)
        m_ui->skinCombo->addItems(skinNames());

    connect(m_ui->okButton, &QPushButton::clicked, this, &SystemSettingsDialog::save);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Unread, the settings stay as the program loaded them at its start, and a save writes those.
    QString readError;
    if (!ReadSystemSettings(&readError))
        LogError(u"读取系统设置文件[SystemSet.ini]失败."_s + readError);
    m_ui->autoRunCheck->setChecked(AutoRun >= 1);
    m_ui->directCloseCheck->setChecked(DirectClose >= 1);
    m_ui->intervalSpin->setValue(SecondNumber);
    showHiddenSettings();
}

SystemSettingsDialog::~SystemSettingsDialog()
{
    delete m_ui;
}

void SystemSettingsDialog::showHiddenSettings()
{
    m_ui->minimiseHidesCheck->setChecked(MinState >= 1);
    m_ui->holidayTipCheck->setChecked(HolidaysTip >= 1);
    m_ui->birthdayTipCheck->setChecked(BirthdayTip >= 1);
    m_ui->skinCombo->setCurrentIndex(SkinIndex >= 0 && SkinIndex < m_ui->skinCombo->count() ? SkinIndex : -1);
}

void SystemSettingsDialog::showEvent(QShowEvent *event)
{
    // The hidden settings may have changed elsewhere since the last showing (the skin menu
    // changes the skin): they are written back as the program holds them now. The visible
    // ones stay as the user left them.
    showHiddenSettings();
    QDialog::showEvent(event);
}

void SystemSettingsDialog::save()
{
    const std::array<int *, 7> settings{&AutoRun, &MinState, &DirectClose, &SecondNumber, &HolidaysTip, &BirthdayTip, &SkinIndex};
    std::array<int, 7> before{};
    for (size_t i = 0; i < settings.size(); ++i)
        before[i] = *settings[i];
    AutoRun = m_ui->autoRunCheck->isChecked() ? 1 : 0;
    MinState = m_ui->minimiseHidesCheck->isChecked() ? 1 : 0;
    DirectClose = m_ui->directCloseCheck->isChecked() ? 1 : 0;
    SecondNumber = std::max(m_ui->intervalSpin->value(), MinimumInterval);
    HolidaysTip = m_ui->holidayTipCheck->isChecked() ? 1 : 0;
    BirthdayTip = m_ui->birthdayTipCheck->isChecked() ? 1 : 0;
    // A stored skin outside the list is written back as it is.
    if (m_ui->skinCombo->currentIndex() >= 0)
        SkinIndex = m_ui->skinCombo->currentIndex();
    QString reason;
    if (!WriteSystemSettings(&reason)) {
        LogError(u"写入系统设置文件[SystemSet.ini]失败."_s + reason);
        // Nothing was stored, so nothing takes effect: the dialog stays open as the user left it.
        for (size_t i = 0; i < settings.size(); ++i)
            *settings[i] = before[i];
        Dialogs::messageBox(this, u"写入系统设置文件[SystemSet.ini]失败."_s + u"\n"_s + reason, u"提示"_s, Dialogs::Ok,
                            Dialogs::Warning);
        return;
    }
    SetAutoRun(AutoRun == 1);
    if (settingsSaved)
        settingsSaved();
    accept();
}
