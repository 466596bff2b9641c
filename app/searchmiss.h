#pragma once

#include <QObject>
#include <QPalette>

class QLineEdit;

namespace orvane {

// Says on a search box, without a dialog, that what it holds was not found: the text selected, the
// box tinted, the message as its tooltip and accessible description, and the platform's beep. All of
// it goes with the next keystroke in the box, or when its text is set anew.
class SearchMiss : public QObject
{
    Q_OBJECT
public:
    SearchMiss(QLineEdit *box, QString message);

    void show();
    void clear();
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_box;
    QString m_message;
    QPalette m_palette; // the box's own, while the tint shows
    bool m_ownPalette = false;
    bool m_shown = false;
};

} // namespace orvane
