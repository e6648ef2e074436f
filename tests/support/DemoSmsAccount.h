#pragma once
// The program state a login to the demo account leaves for the compose window: its one SMS
// product and the number rules the service gives it.

#include "ProgramState.h"

inline void useDemoSmsAccount()
{
    using namespace Qt::StringLiterals;
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);
    ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}};
    ProductDetail sms;
    sms.productId = u"1001"_s;
    sms.name = u"行业短信-移动联通电信"_s;
    sms.productType = 1;
    ProductDetails = {sms};
    ProductList = {u"1001: 行业短信-移动联通电信"_s};
}
