#pragma once
// A question asked once per item of a walk ("delete this number?", "replace this member?")
// with the answers "是", "否" and "跳过" and the tick "以后都依次操作": once the tick is given,
// the rest of the walk takes the last answer without asking again. A fresh walk asks anew.

#include <QString>

#include <functional>

enum class ThreeWayChoice { Yes, No, Skip };

struct ThreeWayAnswer
{
    bool confirmed = false;  // "确定(&C)"; the close box leaves it false
    ThreeWayChoice choice = ThreeWayChoice::Yes;
    bool remember = false;   // "以后都依次操作"

    // Confirmed with "是".
    bool yes() const { return confirmed && choice == ThreeWayChoice::Yes; }
};

class RepeatedQuestion
{
public:
    using Asker = std::function<ThreeWayAnswer(const QString &title, const QString &text)>;

    explicit RepeatedQuestion(Asker asker);

    // Asks unless an earlier answer of this walk was to be remembered; then gives that answer.
    // Before anything has been asked the answer is not confirmed.
    ThreeWayAnswer ask(const QString &title, const QString &text);
    int timesAsked() const { return m_asked; }
    // The next ask() shows the question (so its text is worth building).
    bool willAsk() const { return !m_last.remember && m_asker; }

private:
    Asker m_asker;
    ThreeWayAnswer m_last;
    int m_asked = 0;
};
