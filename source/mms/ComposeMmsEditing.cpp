/*
 * Connects the compose window to the MMS editor. ComposeEditorHost answers the editor's questions
 * from the compose window's product fields, keeps the package the editor hands back in the
 * window's MmsPackage, and queues two refresh events. requestFor decides whether the editor starts
 * a new message or edits the stored package, and openEditor passes both the host and the request
 * to MmsEditor::open.
 */
#include "ComposeMmsEditing.h"

#include "ComposeWindow.h"
#include "MmsEditor.h"

#include <QCoreApplication>
#include <QEvent>

using namespace Qt::StringLiterals;

QString ComposeEditorHost::productText() const
{
    return m_compose->productText();
}

QString ComposeEditorHost::currentProductId() const
{
    return m_compose->CurrentProductId;
}

int ComposeEditorHost::currentProductType() const
{
    return m_compose->CurrentProductType;
}

void ComposeEditorHost::receivePackage(const RMmspackBaseinfo &package)
{
    m_compose->MmsPackage = package;
}

void ComposeEditorHost::postRefresh()
{
    // Both events are posted, so the compose window handles them from its event loop after the
    // editor call has returned, and in this order.
    QCoreApplication::postEvent(m_compose, new QEvent(QEvent::Type(WM_REFRESHVIEW)));
    QCoreApplication::postEvent(m_compose, new QEvent(QEvent::Type(WM_MMSBOXREFRESH)));
}

namespace ComposeMmsEditing {

MmsEditorRequest requestFor(const ComposeWindow &compose)
{
    MmsEditorRequest request;
    request.productId = compose.CurrentProductId;
    request.personalMode = compose.PersonalMmsMode;
    const RMmspackBaseinfo &package = compose.MmsPackage;
    // On this path the request carries only the product id and personal mode, which leaves the
    // editor to start a new message.
    if (package.AutoID.isEmpty() || package.AutoID == u"0"_s || compose.CurrentProductType == 4
        || package.PrdID == u"105"_s)
        return request;
    if (compose.CurrentProductType == 2) {
        bool ok = false;
        // An AutoID that is not a whole number, such as "12a", leaves editExisting false and
        // editAutoId 0. The package text is passed on only with a valid id and a non-empty Stream.
        const qint64 id = package.AutoID.toLongLong(&ok);
        request.editExisting = ok;
        request.editAutoId = ok ? id : 0;
        if (ok && !package.Stream.isEmpty()) {
            request.packageFileName = package.FileName;
            request.packageText = package.Stream;
        }
    }
    return request;
}

void openEditor(ComposeWindow *compose)
{
    // The host is a stack object that ends with this function, so the editor must not keep it past
    // open's return.
    ComposeEditorHost host(compose);
    MmsEditor::open(&host, requestFor(*compose), compose);
}

} // namespace ComposeMmsEditing
