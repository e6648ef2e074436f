#pragma once
// "从Excel文件导入" of personalised MMS: page 1 opens a sheet (or a text table, every line data,
// columns F1, F2, ...), page 2 names the mobile column and lists a flag for every other column.
// "完成" hands the rows, the mobile column and the flags to the MMS editor. Made once at start-up
// and shown for each import; every showing starts again at page 1 with nothing open.

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui { class FlagImportWizard; }

class MmsEditor;
class TableFileChooser;

class FlagImportWizard : public QDialog
{
    Q_OBJECT

public:
    explicit FlagImportWizard(QWidget *parent = nullptr);
    ~FlagImportWizard() override;

    // Shows the wizard modally for the editor, which receives the flags on "完成".
    int run(MmsEditor *editor);

    // 1 on the file page, 2 on the column page.
    int wizardStep() const { return m_step; }

public slots:
    void browse();
    void sheetChosen(int index);
    void mobileColumnChanged();
    void previousStep();
    void nextStep();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showStep(int step);
    void fillColumns();
    void finish();

    Ui::FlagImportWizard *m_ui;
    std::unique_ptr<TableFileChooser> m_chooser;
    QPointer<MmsEditor> m_editor;
    int m_step = 1;
};

extern FlagImportWizard *g_flagImportWizard;
