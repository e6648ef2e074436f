#pragma once
// "号码处理": the compose window's recipients reduced to their valid numbers, with numbers
// added from files and the clipboard, duplicates and selected numbers removed, the list copied
// or exported, and the result written back to the compose window with "完成".

#include <QDialog>
#include <QStringList>

namespace Ui { class NumberFilterDialog; }

class ComposeWindow;

// Posted to the dialog when it is shown, so it is visible before the list fills.
inline constexpr int WM_LOADNUMBERS = 9218;

class NumberFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NumberFilterDialog(QWidget *parent = nullptr);
    ~NumberFilterDialog() override;

    // Shows the dialog modally over the compose window's list.
    void run(ComposeWindow *compose);
    // Replaces the list by the valid numbers of a text.
    void loadNumberText(const QString &text);
    QStringList numbers() const;

    Ui::NumberFilterDialog *m_ui;

public slots:
    void importFile();
    void exportNumbers();
    void copyAll();
    void pasteNumbers();
    void deleteSelected();
    void clearAll();
    void removeDuplicates();
    void apply();
    void updateSelectedCount();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool event(QEvent *event) override;

private:
    void appendNumbers(const QStringList &numbers, bool disable);
    void setNumbers(const QStringList &numbers);
    void showCount();
    void resetSelectedCount();
    int box(const QString &text, int icon, int buttons = 0, const QString &caption = QString());

    ComposeWindow *m_compose = nullptr;
};

extern NumberFilterDialog *g_numberFilterDialog;
