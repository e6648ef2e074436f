#pragma once
// What the account service hands over after the login, turned into the program's product
// tables and number rules. No window here: the main window calls the service and shows the
// results.

#include "AccountService.h"
#include "ProgramState.h"

#include <QList>
#include <QString>
#include <QStringList>

// ProductList lines: the product id, ": " and the name, in service order.
QStringList ProductListLines(const ArrayOfProduct &products);

// ProductDetails and ProductInfos, one record per product from its first extension. False (with the
// reason) when a product has no extension.
bool BuildProductTables(const ArrayOfProduct &products, QList<ProductDetail> *details,
                        QList<ProductInfo> *infos, QString *error);

// The MMS size limits: every record whose product and first extension match an MMS product's
// id and first extension gets that extension's SingleCharCount. False (with the reason) when an
// MMS product has no extension.
bool ApplyMmsLimits(const ArrayOfMmsProduct &mmsProducts, QList<ProductDetail> *details, QString *error);

// The list splitting of the rule text: parts separated by the delimiter, by blanks and by
// control characters; a part opened by a double quote runs to its closing quote (a doubled
// quote stands for one); a delimiter at the very end gives a last, empty part.
QStringList SplitDelimitedText(const QString &text, QChar delimiter);

// Applies the account's rule text ("key=expression;..." with the keys MobileExpression,
// XLTExpression, YDExpression, LTExpression, DXExpression, compared without case) to the five
// number-rule expressions. An empty part, or one of the keys without an expression, stops the
// parsing with false; the pairs before it stay applied.
bool SetRegExpression(const QString &ruleText, QString *error);
