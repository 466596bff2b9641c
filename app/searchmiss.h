#pragma once

#include <QObject>
#include <QPalette>

class QLabel;
class QLineEdit;

namespace orvane {

// Says by a search box, without a dialog, that what it holds was not found: the text selected, the
// box tinted, the message in the label beside it and as the box's tooltip and accessible description,
// and the platform's beep. All of it goes with the next keystroke in the box, or when its text is set
// anew.
class SearchMiss : public QObject
{
    Q_OBJECT
public:
    // The label shows only while a miss is said.
    SearchMiss(QLineEdit *box, QLabel *label);

    void show(const QString &message);
    void clear();
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_box;
    QLabel *m_label;
    QPalette m_palette; // the box's own, while the tint shows
    bool m_ownPalette = false;
    bool m_shown = false;
};

} // namespace orvane
