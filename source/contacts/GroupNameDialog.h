#pragma once
// Asks for the name of a member group: a new one ("添加目录", proposing "新建目录") or a
// renamed one ("修改目录", starting from the name the caller puts in). An empty name is
// refused and the dialog stays.

#include <QDialog>
#include <QPointer>

#include <functional>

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

    // What stores a name confirmed with OK (trimmed); false when it could not (the user has been
    // told why): the dialog then stays open with the name for another try.
    using Store = std::function<bool(const QString &name)>;
    // Shows the dialog modally until a name is stored or the user cancels; true once stored.
    bool askNew(const Store &store);
    bool askRename(const QString &current, const Store &store);

public slots:
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool ask(const Store &store);

    Store m_store;
};

extern QPointer<GroupNameDialog> g_groupNameDialog;
GroupNameDialog *groupNameDialog();
