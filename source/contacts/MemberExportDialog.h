#pragma once
// "导出联系人": the file to write and the member fields to write, all ticked at every show.

#include "MemberImport.h"

#include <QDialog>

namespace Ui { class MemberExportDialog; }

class MemberExportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MemberExportDialog(QWidget *parent = nullptr);
    ~MemberExportDialog() override;

    Ui::MemberExportDialog *m_ui;

    QString fileName() const;
    // The ticked fields in list order.
    QList<MemberField> chosenFields() const;

public slots:
    void browse();
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<MemberField> m_fields;
};
