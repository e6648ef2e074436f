#pragma once
// "请选择要插入的标记": the flags of the open MMS editor; the chosen one goes into the slide text
// at its caret. Made once at start-up and shown for each insertion.

#include <QDialog>
#include <QPointer>

namespace Ui { class InsertFlagDialog; }

class MmsEditor;

class InsertFlagDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InsertFlagDialog(QWidget *parent = nullptr);
    ~InsertFlagDialog() override;

    // Lists the editor's flags and shows the dialog modally.
    int run(MmsEditor *editor);

public slots:
    // Pastes the selected flag into the editor and closes; with no flag selected nothing happens.
    void insertSelected();

private:
    Ui::InsertFlagDialog *m_ui;
    QPointer<MmsEditor> m_editor;
};

extern InsertFlagDialog *g_insertFlagDialog;
