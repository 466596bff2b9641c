#include "dbnavigator.h"

#include "errorhandler.h"
#include "navigatoricons.h"

#include <QResizeEvent>
#include <QToolButton>

namespace orvane {

namespace {

struct ButtonInfo {
    const char *name;
    NavigatorGlyph glyph;
};

const ButtonInfo kButtons[] = {
    {"First", NavigatorGlyph::BarLeftTriangle}, {"Prior", NavigatorGlyph::LeftTriangle},
    {"Next", NavigatorGlyph::RightTriangle},    {"Last", NavigatorGlyph::RightTriangleBar},
    {"Insert", NavigatorGlyph::Plus},           {"Delete", NavigatorGlyph::Minus},
    {"Edit", NavigatorGlyph::UpTriangle},       {"Post", NavigatorGlyph::Check},
    {"Cancel", NavigatorGlyph::Cross},          {"Refresh", NavigatorGlyph::CircularArrow},
};

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 25;
constexpr int kRepeatDelay = 400;
constexpr int kRepeatInterval = 100;

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        auto *b = new QToolButton(this);
        const auto which = TNavigateBtn(i);
        b->setObjectName(QLatin1String(kButtons[i].name));
        b->setAccessibleName(QLatin1String(kButtons[i].name));
        b->setIcon(navigatorIcon(kButtons[i].glyph));
        b->setIconSize(QSize(16, 16));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        if (which == nbPrior || which == nbNext) {
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(kRepeatDelay);
            b->setAutoRepeatInterval(kRepeatInterval);
        }
        connect(b, &QToolButton::clicked, this, [this, which] { btnClick(which); });
        m_buttons[i] = b;
    }
    resize(sizeHint());
    // Position, contents and state: whatever may change which buttons apply.
    connect(&m_link, &DataLink::tableChanged, this, &TDBNavigator::updateButtons);
    for (auto notification : {&TADOTable::rowsReplaced, &TADOTable::currentChanged, &TADOTable::stateChanged})
        m_link.follow(notification, this, &TDBNavigator::updateButtons);
    for (auto notification : {&TADOTable::rowInserted, &TADOTable::rowRemoved, &TADOTable::rowChanged})
        m_link.follow(notification, this, &TDBNavigator::updateButtons);
    updateButtons();
}

QSize TDBNavigator::sizeHint() const { return {kButtonWidth * int(m_buttons.size()), kButtonHeight}; }

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The buttons share the width without gaps; at the natural width each is 24 pixels.
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        const int left = i * width() / n, right = (i + 1) * width() / n;
        m_buttons[std::size_t(i)]->setGeometry(left, 0, right - left, height());
    }
}

void TDBNavigator::updateButtons()
{
    const TADOTable *t = m_link.table();
    const bool open = t && t->active();
    const bool canModify = open && t->canModify();
    const bool atBeginning = !open || t->bof();
    const bool atEnd = !open || t->eof();
    // An empty table is at its beginning and its end at once; a new row on it is at neither, and
    // "Delete" then drops that row.
    const bool empty = atBeginning && atEnd;
    const bool enabled[] = {
        !atBeginning,               // First
        !atBeginning,               // Prior
        !atEnd,                     // Next
        !atEnd,                     // Last
        canModify,                  // Insert
        canModify && !empty,        // Delete
        canModify && !t->editing(), // Edit
        canModify && t->editing(),  // Post
        canModify && t->editing(),  // Cancel
        canModify,                  // Refresh
    };
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::btnClick(TNavigateBtn which)
{
    QToolButton *b = button(which);
    // A repeat that comes due while the program waits for the server is dropped: the session is
    // not free, and the user sees the wait, not a queue of moves that runs after it.
    if (const TADOTable *t = m_link.table(); t && t->connection() && t->connection()->busy())
        return;
    runGuarded(m_errorHandler, [&] {
        try {
            perform(which);
            if (m_onClick)
                m_onClick(which);
            emit click(which);
        } catch (...) {
            // The repetition ends before the error box opens: its event loop would keep the button's
            // repeat timer clicking behind it.
            b->setDown(false);
            throw;
        }
    });
}

void TDBNavigator::perform(TNavigateBtn which)
{
    TADOTable *t = m_link.table();
    if (!t || !t->active())
        return;
    switch (which) {
    case nbFirst:
        return t->first();
    case nbPrior:
        return t->prior();
    case nbNext:
        return t->next();
    case nbLast:
        return t->last();
    case nbInsert:
        return t->insert();
    case nbDelete:
        if (!m_confirmDelete || m_confirmation(this))
            t->deleteRecord();
        return;
    case nbEdit:
        return t->edit();
    case nbPost:
        return t->post();
    case nbCancel:
        return t->cancel();
    case nbRefresh:
        return t->refresh();
    }
}

} // namespace orvane
