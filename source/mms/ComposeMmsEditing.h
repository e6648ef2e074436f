#pragma once
// The compose window's way into the MMS editor: its "编辑彩信" hook opens the editor here, with
// the compose window as the editor's host.

#include "MmsEditorHost.h"

class ComposeWindow;

class ComposeEditorHost : public MmsEditorHost
{
public:
    explicit ComposeEditorHost(ComposeWindow *compose) : m_compose(compose) {}

    QString productText() const override;
    QString currentProductId() const override;
    int currentProductType() const override;
    void receivePackage(const RMmspackBaseinfo &package) override;
    void postRefresh() override;

private:
    ComposeWindow *m_compose;
};

namespace ComposeMmsEditing {
// New or edit: a package that was never stored, a product of type 4 or a package of product 105
// starts a new message; with a product of type 2 the stored package is edited (and loaded, when
// the compose window holds its text).
MmsEditorRequest requestFor(const ComposeWindow &compose);
// Opens the editor modally for the compose window and frees it afterwards.
void openEditor(ComposeWindow *compose);
}
