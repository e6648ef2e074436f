#pragma once
// What the MMS editor needs of the window that opened it (the compose window): the product
// chosen there, a place to hand the saved package to, and the two refresh messages it posts on
// closing. Tests give the editor a host of their own and run it alone.

#include "MmsPackBaseInfo.h"

#include <QString>

class MmsEditorHost
{
public:
    virtual ~MmsEditorHost() = default;

    // The text of the product combo, "id: name".
    virtual QString productText() const = 0;
    virtual QString currentProductId() const = 0;
    // The product's iPrdType; the editor builds packages only for type 2.
    virtual int currentProductType() const = 0;
    // The package a save stored, handed over to be submitted.
    virtual void receivePackage(const RMmspackBaseinfo &package) = 0;
    // Posts the refresh messages (1124, then 1125) to the host window.
    virtual void postRefresh() = 0;
};

// What the opener decides before the editor is shown.
struct MmsEditorRequest
{
    bool editExisting = false;     // "编辑彩信": the row editAutoId is updated on save
    qint64 editAutoId = 0;
    QString productId;
    bool personalMode = false;
    // A stored package to start from (empty: one empty slide).
    QString packageFileName;
    QByteArray packageText;
};
