#pragma once
// The progress of a member import: a borderless bar that starts the run once it is on screen,
// reports what the run refused or where it stopped, and closes itself at the end.

#include "MemberImport.h"

#include <QDialog>

namespace Ui { class MemberImportWindow; }

class MemberImportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit MemberImportWindow(QWidget *parent = nullptr);
    ~MemberImportWindow() override;

    Ui::MemberImportWindow *m_ui;

    // Shows the window modally and runs the import into groupId; duplicates are looked for
    // among the members of `current`.
    MemberImportRun::Outcome runImport(const MemberImportMapping &mapping, int groupId, const MemberQuery &current);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void startImport();

private:
    MemberImportMapping m_mapping;
    int m_groupId = 0;
    MemberQuery m_current;
    MemberImportRun::Outcome m_outcome;
    bool m_started = false;
};
