#pragma once

#include "datalink.h"
#include "deleteconfirmation.h"

#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace orvane {

class ErrorHandler;
class TDataSource;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// A bar of ten buttons that moves and edits the table of its data source. Each press performs the
// button's action and then emits click with the button; an action that fails reports its error and
// emits nothing. "Prior" and "Next" repeat while held. The bar never takes the keyboard focus.
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source) { m_link.setDataSource(source); }
    TDataSource *dataSource() const { return m_link.dataSource(); }
    // Not owned; without one, errors are only logged.
    void setErrorHandler(ErrorHandler *handler) { m_errorHandler = handler; }
    // On by default: "Delete" asks first.
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }
    // The question asked before a delete; askDeleteRecord unless replaced.
    void setDeleteConfirmation(DeleteConfirmation confirmation) { m_confirmation = std::move(confirmation); }

    QToolButton *button(TNavigateBtn which) const { return m_buttons[std::size_t(which)]; }
    // What a press of the button does, enabled or not: the action, then click.
    void btnClick(TNavigateBtn which);

    QSize sizeHint() const override;

    // The click event's handler: it runs after each completed action inside the bar's error boundary,
    // so that its error reaches the error handler and stops a held button's repetition. An error
    // thrown from a slot of the click signal would instead unwind through Qt's own code.
    using ClickHandler = std::function<void(TNavigateBtn button)>;
    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }

signals:
    // After the click event's handler has run, for observers.
    void click(TNavigateBtn button);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateButtons();
    void perform(TNavigateBtn which);

    std::array<QToolButton *, 10> m_buttons{};
    DataLink m_link;
    ErrorHandler *m_errorHandler = nullptr;
    bool m_confirmDelete = true;
    DeleteConfirmation m_confirmation = askDeleteRecord;
    ClickHandler m_onClick;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::TNavigateBtn)
