/*
 * Passes calls through to the main form: the product list, the status pane and the enabled state.
 * The setters are skipped while the form is missing.
 */
#include "MainFormAccess.h"

#include "Unit_MainForm.h"

#include <QLabel>

namespace MainFormAccess {

QStringList productList()
{
    return ProductList;
}

void setStatusText(const QString &text)
{
    if (Frm_MainForm && Frm_MainForm->RzStatusPane1)
        Frm_MainForm->RzStatusPane1->setText(text);
}

void setMainEnabled(bool enabled)
{
    if (Frm_MainForm)
        Frm_MainForm->setEnabled(enabled);
}

}
