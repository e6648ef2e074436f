#pragma once
// Asks for the name of a member group: a new one ("添加目录", proposing "新建目录") or a
// renamed one ("修改目录", starting from the name the caller puts in). An empty name is
// refused and the dialog stays.

#include <QDialog>
#include <QPointer>

namespace Ui { class GroupNameDialog; }

class GroupNameDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { New, Edit };

    explicit GroupNameDialog(QWidget *parent = nullptr);
    ~GroupNameDialog() override;

    Ui::GroupNameDialog *m_ui;
    Mode mode = Mode::New;

    // Shows the dialog modally; true with the trimmed name on OK.
    bool askNew(QString *name);
    bool askRename(const QString &current, QString *name);

public slots:
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<GroupNameDialog> g_groupNameDialog;
GroupNameDialog *groupNameDialog();
