#pragma once
// "从文件导入": picks a text, CSV or Excel file, shows a preview, and names the worksheet and
// the column that holds the mobile numbers. It imports nothing itself: the compose window's
// file import reads what it hands back.

#include <QDialog>

#include <memory>

namespace Ui { class NumberImportDialog; }

class TableFileChooser;

class NumberImportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NumberImportDialog(QWidget *parent = nullptr);
    ~NumberImportDialog() override;

    // Shows the dialog modally; on OK the file, the worksheet (empty for a text file) and the
    // chosen column (0-based position among the preview's columns).
    bool choose(QString *fileName, QString *sheet, int *column);

    Ui::NumberImportDialog *m_ui;
    // The file chosen in the last showing, as the dialog returned it.
    QString chosenFileName() const { return m_chosen; }

public slots:
    void browse();
    void sheetChosen(int index);
    void nextStep();
    void previousStep();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showStep(int step);
    void fillColumns();

    std::unique_ptr<TableFileChooser> m_chooser;
    int m_step = 1;
    QString m_chosen;
};

extern NumberImportDialog *g_numberImportDialog;
