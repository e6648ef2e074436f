#pragma once
// The settings dialog: the seven keys of SystemSet.ini's section SysSet. Three of them are
// shown (start with the desktop session, close without asking, the network-check interval);
// the other four sit in hidden controls and are written back as the program holds them.

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace Ui { class SystemSettingsDialog; }

class SystemSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the settings as stored into the program's settings and the controls.
    explicit SystemSettingsDialog(QWidget *parent = nullptr);
    ~SystemSettingsDialog() override;

    Ui::SystemSettingsDialog *m_ui;

    // The program's skins in menu order, for the hidden skin list; and what runs after a save
    // (the login window's hook). Set by the program before the dialog is made.
    static std::function<QStringList()> skinNames;
    static std::function<void()> settingsSaved;

public slots:
    // "确定": the controls into the settings, the seven keys written, the autostart entry
    // written or removed, and the dialog closed.
    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showHiddenSettings();
};

extern QPointer<SystemSettingsDialog> g_systemSettingsDialog;
