#include "host/gui/StatusLine.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

namespace {
const QString kEllipsis = QString::fromUtf8(" \u2026");
}  // namespace

CStatusLine::CStatusLine(QWidget* parent) : QLabel(parent) {
    // The line takes the width the status bar gives it; its text follows that width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
}

void CStatusLine::SetMessage(const QString& text) {
    m_message = text;
    setToolTip(text);
    Refit();
}

QString CStatusLine::Fit(const QString& text, const std::function<bool(const QString&)>& fits) {
    if (fits(text)) return text;
    std::vector<int> cuts;
    for (const QString& separator : {QStringLiteral("; "), QStringLiteral(", ")})
        for (int at = text.indexOf(separator); at > 0; at = text.indexOf(separator, at + 1)) cuts.push_back(at);
    std::sort(cuts.rbegin(), cuts.rend());
    for (int at : cuts)
        if (fits(text.left(at) + kEllipsis)) return text.left(at) + kEllipsis;
    // Not even the first part fits: as much of it as does.
    int n = static_cast<int>(text.size());
    while (n > 0 && !fits(text.left(n) + kEllipsis)) --n;
    return n > 0 ? text.left(n) + kEllipsis : QString();
}

void CStatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Refit();
}

void CStatusLine::Refit() {
    const QFontMetrics metrics(font());
    const int room = contentsRect().width();
    setText(Fit(m_message, [&](const QString& s) { return metrics.horizontalAdvance(s) <= room; }));
}
