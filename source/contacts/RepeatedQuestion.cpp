/*
 * Keeps the last answer and calls the asker again only while that answer lacks the remember tick.
 */
#include "RepeatedQuestion.h"

RepeatedQuestion::RepeatedQuestion(Asker asker)
    : m_asker(std::move(asker))
{
}

ThreeWayAnswer RepeatedQuestion::ask(const QString &title, const QString &text)
{
    if (!m_last.remember && m_asker) {
        m_last = m_asker(title, text);
        ++m_asked;
    }
    return m_last;
}
