// One of the two listing windows: a memo and "Exit".
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace monitor {

class CListingWindow : public QWidget {
    Q_OBJECT
public:
    CListingWindow(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    void SetText(const QString& text);
    QPlainTextEdit* Memo() const { return m_memo; }

private:
    QPlainTextEdit* m_memo;
    QPushButton* m_exit;
};

}  // namespace monitor
