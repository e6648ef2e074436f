#pragma once
// "从Excel文件导入": personalised SMS from a sheet. Page 1 picks the file, the sheet and the
// product; page 2 maps the mobile and message columns and lists the rows; "提交" sends each row
// as one SMS of its own, with the shared progress window docked in the wizard.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui { class ExcelSmsWizard; }

class SubmitProgressWindow;
class TableFileChooser;

class ExcelSmsWizard : public QDialog
{
    Q_OBJECT
public:
    explicit ExcelSmsWizard(QWidget *parent = nullptr);
    ~ExcelSmsWizard() override;

    // The product entry: id, two blanks, the name cut to 32 characters.
    static QString productEntry(const QString &productId, const QString &productName);

    Ui::ExcelSmsWizard *m_ui;
    // 1 on the file page, 2 on the column page, 3 while the rows are sent.
    int wizardStep = 1;
    // Runs after each row the service accepted, with the count accepted so far, before the
    // stop button is looked at: the point where a user's click between two rows lands.
    static inline std::function<void(int accepted)> rowAccepted;
    // The progress window of the run in progress; nullptr between runs.
    SubmitProgressWindow *submitProgress() const;

public slots:
    void browse();
    void sheetChosen(int index);
    void mobileColumnChanged();
    void messageColumnChosen();
    void previousStep();
    void nextStep();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showStep(int step);
    void fillColumns();
    void setLocked(bool locked);
    void submitRows();
    void closeProgress();

    std::unique_ptr<TableFileChooser> m_chooser;
    QList<QString> m_productIds;
    // The earlier release's run: the progress window floats and this window ignores close
    // requests until the run ends.
    bool m_floatingRun = false;
    QPointer<SubmitProgressWindow> m_submitProgress;
};

extern ExcelSmsWizard *g_excelSmsWizard;
