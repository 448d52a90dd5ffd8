/*
 * Builds a window of its own around a read-only, fixed-pitch memo and an Exit button.
 */
#include "monitor/CListingWindow.h"

#include <QFontDatabase>
#include <QVBoxLayout>

namespace monitor {

CListingWindow::CListingWindow(const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_memo(new QPlainTextEdit(this)), m_exit(new QPushButton("Exit", this)) {
    setObjectName(objectName);
    setWindowTitle(caption);
    m_memo->setReadOnly(true);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Long lines scroll sideways instead of wrapping, which keeps columns aligned.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_exit->setObjectName("Exit");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addWidget(m_exit, 0, Qt::AlignRight);
    // Closing only hides the window, so its owner can fill and show it again.
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    resize(640, 420);
}

void CListingWindow::SetText(const QString& text) { m_memo->setPlainText(text); }

}  // namespace monitor
