#pragma once
// The host window's status line: the option's DisplayStatus text, cut where the line is too short
// at the end of a whole part (before a "; " between a results text's channels or a ", " between
// its values) and marked with an ellipsis, so that no number is cut short; the whole text is its
// tooltip (and the results are whole in the results table).
#include <QLabel>
#include <QString>
#include <functional>

class CStatusLine : public QLabel {
public:
    explicit CStatusLine(QWidget* parent = nullptr);
    void SetMessage(const QString& text);
    const QString& Message() const { return m_message; }
    // `text` when it fits, else its longest start that ends before a "; " or ", " and fits with
    // " \u2026" after it; when none does, as much as fits of the first part.
    static QString Fit(const QString& text, const std::function<bool(const QString&)>& fits);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refit();
    QString m_message;
};
