#pragma once
// Names one of the four custom member fields. The caption may hold Chinese characters,
// letters and digits (at most 8 GBK bytes); a blank or ASCII punctuation is refused with its
// message and the dialog stays. The caption is written only to the field's existing row.

#include <QDialog>
#include <QPointer>

namespace Ui { class CustomFieldCaptionDialog; }

class CustomFieldCaptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CustomFieldCaptionDialog(QWidget *parent = nullptr);
    ~CustomFieldCaptionDialog() override;

    Ui::CustomFieldCaptionDialog *m_ui;
    // "StandBy1".."StandBy4"; the caller sets it and the edit's text before showing.
    QString fieldName;

public slots:
    void confirm();
};

extern QPointer<CustomFieldCaptionDialog> g_customFieldCaptionDialog;
CustomFieldCaptionDialog *customFieldCaptionDialog();
