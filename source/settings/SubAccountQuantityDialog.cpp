/*
 * Collects a product and a digits-only quantity for adding to or taking from a sub-account. Each
 * showing clears the field, reloads ProductList into the combo with nothing chosen, and titles the
 * group from operateType. confirm refuses an empty product or quantity, then stores the product's
 * id in selectedProductId and accepts.
 */
#include "SubAccountQuantityDialog.h"
#include "ui_SubAccountQuantityDialog.h"

#include "Dialogs.h"
#include "ProgramState.h"

using namespace Qt::StringLiterals;

QPointer<SubAccountQuantityDialog> g_subAccountQuantityDialog;

// Rebuilds the input from its digits alone and moves the cursor back one place for each dropped
// character before it, so the cursor stays after the same digit: "1a2b3" with pos 4 gives "123"
// with pos 2. The result is always Acceptable, so an edit is filtered rather than refused.
QValidator::State DigitsOnlyValidator::validate(QString &input, int &pos) const
{
    QString digits;
    digits.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (i < pos)
            --newPos;
    }
    input = digits;
    pos = newPos;
    return Acceptable;
}

SubAccountQuantityDialog::SubAccountQuantityDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::SubAccountQuantityDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(339, 174);
    m_ui->quantityEdit->setValidator(new DigitsOnlyValidator(m_ui->quantityEdit));
    connect(m_ui->okButton, &QPushButton::clicked, this, &SubAccountQuantityDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

SubAccountQuantityDialog::~SubAccountQuantityDialog()
{
    delete m_ui;
}

QString SubAccountQuantityDialog::quantity() const
{
    return m_ui->quantityEdit->text();
}

QString SubAccountQuantityDialog::productIdOf(const QString &productLine)
{
    QStringList parts;
    // value(0) gives an empty id, not a failure, when the split yields no parts.
    SplitWithoutSpace(parts, productLine.trimmed(), u':');
    return parts.value(0);
}

void SubAccountQuantityDialog::showEvent(QShowEvent *event)
{
    m_ui->quantityEdit->clear();
    m_ui->productCombo->clear();
    m_ui->productCombo->addItems(ProductList);
    // Nothing is chosen until the user chooses.
    m_ui->productCombo->setCurrentIndex(-1);
    // Any other operateType keeps the group's current title, which the window title then copies.
    if (operateType == u"Add"_s)
        m_ui->quantityGroup->setTitle(u"信息包-添加"_s);
    else if (operateType == u"Sub"_s)
        m_ui->quantityGroup->setTitle(u"信息包-减少"_s);
    setWindowTitle(m_ui->quantityGroup->title());
    QDialog::showEvent(event);
}

void SubAccountQuantityDialog::confirm()
{
    const QString product = m_ui->productCombo->currentText().trimmed();
    if (product.isEmpty()) {
        Dialogs::messageBox(this, u"产品类型不能为空！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        m_ui->productCombo->setFocus();
        return;
    }
    if (m_ui->quantityEdit->text().trimmed().isEmpty()) {
        Dialogs::messageBox(this, u"数量不能为空！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        m_ui->quantityEdit->setFocus();
        return;
    }
    selectedProductId = productIdOf(product);
    accept();
}
