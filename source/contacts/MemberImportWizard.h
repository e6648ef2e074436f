#pragma once
// The two steps before a member import ("导入联系人"): open a text, CSV or Excel file and
// preview it, then map its columns onto member fields. It writes nothing; on OK mapping() says
// which column goes to which field, for the run (MemberImportRun).

#include "MemberImport.h"

#include <QDialog>

namespace Ui { class MemberImportWizard; }

class SheetTableModel;
class TableSource;

class MemberImportWizard : public QDialog
{
    Q_OBJECT
public:
    explicit MemberImportWizard(QWidget *parent = nullptr);
    ~MemberImportWizard() override;

    Ui::MemberImportWizard *m_ui;

    int step() const { return m_step; }
    // The open dialog's filter by the Excel version; a missing Excel is reported here.
    QString fileFilter();
    // What the user mapped, valid after an OK.
    MemberImportMapping mapping() const { return m_mapping; }

public slots:
    void browse();
    void sheetChosen(int index);
    void next();
    void previous();
    void assignField(int index);
    void clearMapping();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void prepare();
    void showStep(int step);
    void loadTargetFields();
    void loadSourceColumns();
    // Loads the opened table into the preview; false after its message.
    bool showPreview(TableSource &table, bool blankRowIsEmpty);
    void reportEmpty();
    bool openText(const QString &fileName);
    bool openWorkbook(const QString &fileName);

    SheetTableModel *m_preview;
    QList<MemberField> m_fields;
    MemberImportSource m_source;
    MemberImportMapping m_mapping;
    int m_step = 1;
};
