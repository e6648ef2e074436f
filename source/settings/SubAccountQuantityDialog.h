#pragma once
// Adding to or taking from a sub-account's product quantity: the caller sets the sub-account and
// operateType ("Add" or "Sub"), shows the dialog and, after "确定", reads selectedProductId and
// the quantity. No command of this release shows it.

#include <QDialog>
#include <QPointer>
#include <QValidator>

namespace Ui { class SubAccountQuantityDialog; }

// Keeps the digits of whatever enters the field (typed, pasted, from an input method) and drops
// every other character.
class DigitsOnlyValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

class SubAccountQuantityDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SubAccountQuantityDialog(QWidget *parent = nullptr);
    ~SubAccountQuantityDialog() override;

    Ui::SubAccountQuantityDialog *m_ui;

    QString operateType;        // "Add" or "Sub"
    QString selectedProductId;  // the result

    QString quantity() const;

    // The product id of a ProductList line ("101: 短信" gives "101").
    static QString productIdOf(const QString &productLine);

public slots:
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<SubAccountQuantityDialog> g_subAccountQuantityDialog;
