#pragma once
// What a caller of the services does with an answer: a part it relies on that the service did
// not send is an error of the call, not a crash; and an error of a call is told by its text.

#include "SoapClient.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

template<typename T>
const T &required(const std::optional<T> &part, const char *what)
{
    if (!part)
        throw std::runtime_error(std::string("The answer has no ") + what + ".");
    return *part;
}

inline QString errorTextOf(const std::exception &e)
{
    if (const auto *soap = dynamic_cast<const SoapError *>(&e))
        return soap->message();
    return QString::fromLocal8Bit(e.what());
}
