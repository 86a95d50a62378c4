// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend: QMessageBox for boxes, a QMainWindow for the root
// window (QMenuBar, QToolBar of text buttons, QStatusBar of QLabel parts),
// top-level widgets for child windows, a QPlainTextEdit for editors,
// QFileDialog for the selectors, a QDialog per loaded dialog. Signals only
// copy entries into the models and queue messages into the layer's FIFO.
#include "kestrel/gui/qt_backend.hpp"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QColorDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QDialog>
#include <QTabWidget>
#include <QDoubleValidator>
#include <QKeyEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStatusBar>
#include <QTableWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <cmath>
#include <map>
#include <set>
#include <memory>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "qt_gl.hpp"
#include "qt_gl_lists.hpp"
#include "qt_graphics.hpp"
#include "qt_window_fit.hpp"
#include <QSplitter>

namespace kestrel::gui {

namespace {

// The screen's work area, the fitting and placing of windows, the wrapping
// of tool bars (qt_window_fit.cpp).
using qt_detail::client_room;
using qt_detail::fit_to_screen;
using qt_detail::place_clear_of_others;
using qt_detail::Screen_Fitter;
using qt_detail::work_area;

// Every text of the programs reaches Qt through this (Latin-1 bytes that are
// not UTF-8 shown as their characters).
QString qs(std::string_view s) { return qt_detail::Kit_Text(s); }

// The editor shows line ends as the widget does: CR LF and lone CR become LF.
QString editor_text(std::string_view s) {
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}

// The editor's font: the system's fixed font when it is one, else the
// first installed monospaced family that resolves to a fixed-pitch font.
// The system's fixed font is fontconfig's "monospace", which resolves to a
// proportional font where the font configuration names no installed
// monospaced family for it (a machine whose aliases are missing or point
// elsewhere). Known scalable families come first; then any other fixed-pitch
// family that scales smoothly (bitmap and cursor fonts do not).
QFont editor_font() {
    const auto fixed = [](const QFont& f) { return QFontInfo(f).fixedPitch(); };
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    if (fixed(f)) return f;
    QStringList candidates = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("Noto Sans Mono"),   QStringLiteral("Noto Mono"),
                              QStringLiteral("Nimbus Mono PS"),   QStringLiteral("FreeMono"),
                              QStringLiteral("Courier New"),      QStringLiteral("Courier")};
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && QFontDatabase::isSmoothlyScalable(family) &&
            !candidates.contains(family))
            candidates.append(family);
    for (const QString& family : candidates) {
        if (!QFontDatabase::hasFamily(family)) continue;
        QFont g = f;
        g.setFamily(family);
        if (fixed(g)) return g;
    }
    return f;
}

// Turns the kit's filter "Label|*.a; *.b|Label2|*.c|" into Qt's "Label (*.a *.b);;Label2 (*.c)".
// A label without a pattern ("Saving Graphics") is shown over every file.
QString qt_filter(std::string_view filter) {
    const QStringList parts = qs(filter).split(QChar('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QChar(';'), QChar(' '));
        out << parts[i].trimmed() + " (" + pattern.simplified() + ")";
    }
    if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty()) out << parts.back().trimmed() + " (*)";
    return out.join(QStringLiteral(";;"));
}

// True while IOsCommand waits for a program: the user's actions are dropped.
bool dropping_user_actions();

// Queues a user's action, unless it came during a wait for a program.
void post(Message_Kind kind, int window, int value1) {
    if (dropping_user_actions()) return;
    Message m;
    m.kind = kind;
    m.window = window;
    m.value1 = value1;
    Post_Message(m);
}

// Events of the user's input devices, and what Qt derives from them.
bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Installed on the application during a wait for a program: the user's
// input reaches no window or widget.
class Input_Dropper final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return is_user_input(event->type()); }
};

// Turns a close of a window by the user into a close request message; the
// program decides whether the window goes.
class Close_Filter final : public QObject {
public:
    Close_Filter(int id, QObject* parent) : QObject(parent), id_(id) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            post(Message_Kind::Close_Request, id_, 0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int id_;
};

QString object_name(const char* prefix, int id) { return QString::fromLatin1(prefix) + QString::number(id); }

// The spin box of an Integer field, telling when the user's value is
// complete: after a step that moved it, and when the focus leaves a value
// the user typed (Return is the dialog's: it presses the default button).
class Spin_Field : public QSpinBox {
  public:
    // After a step that moved the value; when the focus leaves a value the
    // user typed (typed_left, or changed when it is not set).
    std::function<void()> changed;
    std::function<void()> typed_left;

    // Page Up/Down's step (QSpinBox's own is ten small steps).
    long large_step = 10;

  protected:
    void stepBy(int steps) override {
        const int before = value();
        QSpinBox::stepBy(steps);
        if (value() != before && changed) changed();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) && !isReadOnly()) {
            const int before = value();
            const long long to = static_cast<long long>(before) +
                                 (e->key() == Qt::Key_PageUp ? 1 : -1) * static_cast<long long>(large_step);
            setValue(static_cast<int>(std::clamp<long long>(to, minimum(), maximum())));
            if (value() != before && changed) changed();
            e->accept();
            return;
        }
        QSpinBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        const bool typed = lineEdit()->isModified();
        QSpinBox::focusOutEvent(e);
        lineEdit()->setModified(false);
        if (typed && typed_left) typed_left();
        else if (typed && changed) changed();
    }
};

// The line of a Real field: with steps, Up/Down step it by the small step
// and Page Up/Down by the large one (stepped returns false when the field
// has no steps, and the key is the line's own).
class Real_Line : public QLineEdit {
  public:
    std::function<bool(int count, bool large)> stepped;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        if ((k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown) && stepped &&
            stepped(k == Qt::Key_Up || k == Qt::Key_PageUp ? 1 : -1, k == Qt::Key_PageUp || k == Qt::Key_PageDown)) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// A loaded dialog: the user's Escape or close is a close request for the
// program to act on; the dialog stays until the program hides or unloads it.
class Dialog_Widget final : public QDialog {
public:
    Dialog_Widget(int id, QWidget* parent) : QDialog(parent), id_(id) {}
    void reject() override { post(Message_Kind::Close_Request, id_, 0); }
    // A placed dialog's size in pixels (invalid: laid out as a form).
    QSize placed;
    QSize sizeHint() const override { return placed.isValid() ? placed : QDialog::sizeHint(); }
    QSize minimumSizeHint() const override { return placed.isValid() ? placed : QDialog::minimumSizeHint(); }
    // A placed field that takes the room the dialog is given beyond its
    // placed size: its place, and the edges it follows.
    struct Stretched {
        QPointer<QWidget> field;
        QRect place;
        bool right, bottom;
    };
    std::vector<Stretched> stretched;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QDialog::resizeEvent(e);
        if (!placed.isValid()) return;
        const int across = std::max(0, width() - placed.width()), down = std::max(0, height() - placed.height());
        for (const Stretched& s : stretched)
            if (s.field)
                s.field->setGeometry(s.place.adjusted(0, 0, s.right ? across : 0, s.bottom ? down : 0));
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        post(Message_Kind::Close_Request, id_, 0);
    }

private:
    int id_;
};

// The fields of a dialog shown as a window of its own, above its row of
// push buttons: as large as they ask while that fits in a dialog of
// Dialog_Max_Width x Dialog_Max_Height with the button row below, scrolled
// within that room beyond it (the dialog never smaller than the room they
// take, so that it opens showing them). Held in a window's panel or client
// area (not a window then), the fields take what they ask, as that area
// scrolls. A tab's page holds its fields in a body of its own, above the
// page's push buttons, so that a page shorter than its fields scrolls them
// and keeps its buttons in view; such a body takes what its fields ask and
// shrinks below a scroll area's least size.
class Dialog_Body final : public QScrollArea {
public:
    explicit Dialog_Body(QLayout* buttons, bool page = false) : buttons_(buttons), page_(page) {
        setObjectName(QStringLiteral("body"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    void hold(QWidget* fields) {
        setWidget(fields);
        fields->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QWidget* w = widget();
        if (!w) return QScrollArea::sizeHint();
        QSize want = w->sizeHint();
        if (!bounded()) return want;
        const QSize room = this->room();
        const int bar = verticalScrollBar()->sizeHint().width();
        // Word-wrapped texts take their height at the width they get.
        want.setHeight(wanted_height());
        if (want.height() > room.height()) {
            want.rwidth() += bar;
            if (w->hasHeightForWidth()) want.setHeight(w->heightForWidth(std::min(want.width(), room.width()) - bar));
        }
        if (want.width() > room.width()) want.rheight() += horizontalScrollBar()->sizeHint().height();
        return want.boundedTo(room);
    }
    QSize minimumSizeHint() const override {
        if (page_) {
            // A page may be cut down to four lines of its fields (and the
            // bar that scrolls them across), or to all of them when they
            // take less, so that a dialog of two tabs fits the screen and
            // each page still shows a field with its caption; a dialog
            // whose tabs need more than the room scrolls in its body.
            QSize least = QScrollArea::minimumSizeHint();
            const QWidget* w = widget();
            int lines = 4 * fontMetrics().height();
            if (w) lines = std::min(lines, w->sizeHint().height());
            least.setHeight(lines + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
            return least;
        }
        if (bounded()) return sizeHint();
        const QWidget* w = widget();
        return w ? w->minimumSizeHint() : QScrollArea::minimumSizeHint();
    }
    // A window's own body (not a page's, nor one held in a window's area).
    bool bounded() const { return !page_ && parentWidget() && parentWidget()->isWindow(); }
    // The height the fields ask for at the width the body gives them.
    // Word-wrapped texts take the height they need at the width the
    // fields get: that of the dialog, which its row of push buttons may
    // widen beyond what the fields ask (their own size hint guesses a
    // narrower width, where the texts take more lines: the dialog would
    // open with that blank above its fields).
    int wanted_height() const {
        const QWidget* w = widget();
        if (!w) return 0;
        int across = w->sizeHint().width();
        if (buttons_ && !buttons_->isEmpty()) across = std::max(across, buttons_->sizeHint().width());
        across = std::min(across, room().width());
        return w->hasHeightForWidth() ? w->heightForWidth(across) : w->sizeHint().height();
    }
    // The dialog's room less its margins and its button row.
    QSize room() const {
        const QLayout* top = parentWidget() ? parentWidget()->layout() : nullptr;
        const QSize most = client_room(window(), true);
        if (!top) return most;
        const QMargins m = top->contentsMargins();
        int below = 0;
        if (buttons_ && !buttons_->isEmpty()) below = buttons_->sizeHint().height() + std::max(0, top->spacing());
        return {most.width() - m.left() - m.right(), most.height() - m.top() - m.bottom() - below};
    }

protected:
    // A change of the fields' layout changes the room they ask for.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(o, e);
    }

private:
    QLayout* buttons_;
    bool page_;
};

// The body of a dialog's or a page's widget (none for a placed one).
Dialog_Body* body_of(const QWidget* dlg) {
    if (!dlg) return nullptr;
    for (QObject* c : dlg->children())
        if (auto* b = dynamic_cast<Dialog_Body*>(c)) return b;
    return nullptr;
}

// A tab's page in its tab. A page with a body of its own scrolls its
// fields there and is given at least the height its buttons and the
// body's least size take, so that its buttons stay in view; a placed page
// scrolls here.
class Page_Scroll final : public QScrollArea {
public:
    Page_Scroll() {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    // The page's whole size (a scroll area asks for no more than 36 x 24
    // lines of its widget): the dialog's body bounds it by the room.
    QSize sizeHint() const override {
        const QWidget* page = widget();
        if (!page) return QScrollArea::sizeHint();
        return page->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        const QWidget* page = widget();
        if (page && body_of(page))
            least.setHeight(std::max(least.height(), page->minimumSizeHint().height() + 2 * frameWidth()));
        return least;
    }
};

// Every layout of a body's fields made to act, the innermost first.
void activate_fields(Dialog_Body* body) {
    const QList<QWidget*> inner = body->widget()->findChildren<QWidget*>();
    for (auto it = inner.rbegin(); it != inner.rend(); ++it)
        if (QLayout* l = (*it)->layout()) {
            l->invalidate();
            l->activate();
        }
    if (QLayout* l = body->widget()->layout()) {
        l->invalidate();
        l->activate();
    }
}

// The tab controls of a dialog whose fields ask for more height than its
// room give up height first, each in proportion to what it can spare down
// to its least size: their pages scroll within them (keeping the pages'
// push buttons in view), so that the rest of the dialog need not scroll.
void shrink_tabs(Dialog_Body* body) {
    if (!body->bounded()) return;
    QWidget* fields = body->widget();
    std::vector<QTabWidget*> tabs;
    for (QTabWidget* t : fields->findChildren<QTabWidget*>()) {
        bool nested = false;
        for (QWidget* p = t->parentWidget(); p && p != fields && !nested; p = p->parentWidget())
            nested = qobject_cast<QTabWidget*>(p) != nullptr;
        if (nested) continue;
        if (t->maximumHeight() != QWIDGETSIZE_MAX) t->setMaximumHeight(QWIDGETSIZE_MAX);
        tabs.push_back(t);
    }
    if (tabs.empty()) return;
    activate_fields(body);
    int excess = body->wanted_height() - body->room().height();
    if (excess <= 0) return;
    std::vector<int> own(tabs.size());
    int spare = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        own[i] = std::max(0, tabs[i]->sizeHint().height() - tabs[i]->minimumSizeHint().height());
        spare += own[i];
    }
    if (spare <= 0) return;
    excess = std::min(excess, spare);
    int left = excess;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        int cut = i + 1 == tabs.size() ? left : static_cast<int>(static_cast<long long>(excess) * own[i] / spare);
        cut = std::min({cut, own[i], left});
        left -= cut;
        if (cut > 0) tabs[i]->setMaximumHeight(tabs[i]->sizeHint().height() - cut);
    }
    activate_fields(body);
}

// The fields of a dialog of its own that ask for more height than its room
// are laid out in two columns when the room is wide enough for them: its
// groups (and the fields before the first) keep their order, down the
// first column and on down the second, split where the taller column is
// lowest. Such a dialog then shows its groups whole, and its tab pages
// the room they ask, where one column would scroll in the dialog's body
// and cut its pages down to scroll again within their tabs. A column that
// holds tabs keeps the width its pages ask; the other may be narrowed,
// down to where its rows put a field below its caption.
void side_by_side(Dialog_Body* body) {
    if (!body->bounded() || !body->widget()) return;
    QWidget* fields = body->widget();
    auto* top = qobject_cast<QVBoxLayout*>(fields->layout());
    if (!top || top->count() < 2) return;
    // Drop lists measured with their items (as they will show).
    for (QComboBox* c : fields->findChildren<QComboBox*>())
        if (c->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow) {
            c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            c->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        }
    activate_fields(body);
    const QSize room = body->room();
    const int spacing = std::max(0, top->spacing());
    const int n = top->count();
    struct Item {
        QSize want;
        bool tabs = false;
    };
    std::vector<Item> items(static_cast<std::size_t>(n));
    int total = 0;
    for (int i = 0; i < n; ++i) {
        QLayoutItem* item = top->itemAt(i);
        if (item->isEmpty()) continue;
        auto& it = items[static_cast<std::size_t>(i)];
        it.want = item->sizeHint();
        if (QWidget* w = item->widget()) it.tabs = qobject_cast<QTabWidget*>(w) || w->findChild<QTabWidget*>();
        total += it.want.height() + (total > 0 ? spacing : 0);
    }
    if (total <= room.height()) return;
    // The rows of the forms may wrap a field below its caption when the
    // column is narrowed; the least widths taken so.
    std::vector<std::pair<QFormLayout*, QFormLayout::RowWrapPolicy>> forms;
    for (QFormLayout* f : fields->findChildren<QFormLayout*>()) forms.emplace_back(f, f->rowWrapPolicy());
    if (auto* f = qobject_cast<QFormLayout*>(top->itemAt(0)->layout())) forms.emplace_back(f, f->rowWrapPolicy());
    for (auto& [f, policy] : forms) f->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // A short text keeps its one line (a narrowed column would wrap it into
    // a row no taller than one line).
    std::vector<std::pair<QLabel*, int>> labels;
    for (QLabel* l : fields->findChildren<QLabel*>()) {
        if (!l->wordWrap() || l->text().isEmpty()) continue;
        const int line = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin() + 2 * l->frameWidth() + 1;
        if (line > room.width() / 3 || line <= l->minimumWidth()) continue;
        labels.emplace_back(l, l->minimumWidth());
        l->setMinimumWidth(line);
    }
    activate_fields(body);
    std::vector<int> least(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        if (!top->itemAt(i)->isEmpty()) least[static_cast<std::size_t>(i)] = top->itemAt(i)->minimumSize().width();
    // A column's height, and the width it cannot do without.
    const auto column = [&](int from, int to, int& wide) {
        int high = 0;
        wide = 0;
        for (int i = from; i < to; ++i) {
            const Item& it = items[static_cast<std::size_t>(i)];
            if (it.want.isEmpty()) continue;
            high += it.want.height() + (high > 0 ? spacing : 0);
            wide = std::max(wide, it.tabs ? it.want.width() : least[static_cast<std::size_t>(i)]);
        }
        return high;
    };
    int best = 0, best_high = total;
    for (int k = 1; k < n; ++k) {
        int wide_left = 0, wide_right = 0;
        const int high = std::max(column(0, k, wide_left), column(k, n, wide_right));
        if (wide_left + spacing + wide_right > room.width()) continue;
        if (high < best_high) {
            best = k;
            best_high = high;
        }
    }
    if (best == 0) {
        for (auto& [f, policy] : forms) f->setRowWrapPolicy(policy);
        for (auto& [l, least_width] : labels) l->setMinimumWidth(least_width);
        activate_fields(body);
        return;
    }
    // The tabs keep the width their pages ask.
    for (int i = 0; i < n; ++i) {
        QWidget* w = top->itemAt(i)->widget();
        if (!w || !items[static_cast<std::size_t>(i)].tabs) continue;
        QList<QTabWidget*> tabs = w->findChildren<QTabWidget*>();
        if (auto* t = qobject_cast<QTabWidget*>(w)) tabs.append(t);
        for (QTabWidget* t : tabs) t->setMinimumWidth(std::min(t->sizeHint().width(), room.width()));
    }
    std::vector<QLayoutItem*> taken;
    while (top->count() > 0) taken.push_back(top->takeAt(0));
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    top->addLayout(columns);
    QVBoxLayout* into = nullptr;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == best) {
            into = new QVBoxLayout;
            into->setContentsMargins(0, 0, 0, 0);
            columns->addLayout(into);
        }
        QLayoutItem* item = taken[static_cast<std::size_t>(i)];
        if (QWidget* w = item->widget()) {
            into->addWidget(w);
            delete item;
        } else if (QLayout* l = item->layout()) {
            into->addLayout(l);
        } else {
            into->addItem(item);
        }
    }
    // Each column's fields at its top; what is left below them stays blank.
    for (int c = 0; c < columns->count(); ++c)
        if (auto* v = qobject_cast<QVBoxLayout*>(columns->itemAt(c)->layout())) v->addStretch(1);
    activate_fields(body);
}

// A dialog's layouts brought up to what its fields ask now (a grid given
// its columns after the load or while shown, texts put), so that its least
// size, and the size it opens at, give them their room. A hidden widget's
// layout does not act on its own requests, and a nested layout keeps its
// old sizes until its widget's layout acts: each is made to act, the
// innermost first; then its tabs give up what the room lacks.
void settle(QWidget* dlg) {
    Dialog_Body* body = body_of(dlg);
    if (!body || !body->widget()) return;
    activate_fields(body);
    shrink_tabs(body);
    body->updateGeometry();
    if (QLayout* l = dlg->layout()) {
        l->invalidate();
        l->activate();
    }
}

struct Dialog_View {
    Dialog_Widget* widget = nullptr;
    std::map<int, QWidget*> fields;
    // Per Tree field: its items by the program's ids.
    std::map<int, std::map<int, QTreeWidgetItem*>> tree_items;
};

void show_option_cell(const Field_Model& f, QTableWidget* t, int column, int row);

// Mirrors one cell of a grid's model into its table item (made when missing).
void show_cell(const Field_Model& f, QTableWidget* t, int column, int row) {
    const Cell_Model* c = f.cell(column, row);
    if (!c) return;
    QTableWidgetItem* item = t->item(row - 1, column - 1);
    const Grid_Column& col = f.columns[static_cast<std::size_t>(column - 1)];
    if (!item) {
        item = new QTableWidgetItem;
        if (col.kind == Cell_Kind::Integer || col.kind == Cell_Kind::Real)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row - 1, column - 1, item);
    }
    // The column's read_only, the grid's state and the cell's own state
    // decide what the user may do.
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (c->state != Cell_State::Disabled) flags |= Qt::ItemIsEnabled;
    const bool editable = !col.read_only && c->state == Cell_State::Enabled && f.grid_state == Cell_State::Enabled;
    if (editable && col.kind != Cell_Kind::Option)
        flags |= col.kind == Cell_Kind::Check_Box ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    if (item->flags() != flags) item->setFlags(flags);
    // The cell's colours (none: the table's own).
    const QBrush fore = c->text_colour ? QBrush(QColor(c->text_colour->red, c->text_colour->green, c->text_colour->blue))
                                       : QBrush();
    const QBrush back =
        c->background ? QBrush(QColor(c->background->red, c->background->green, c->background->blue)) : QBrush();
    if (item->foreground() != fore) item->setForeground(fore);
    if (item->background() != back) item->setBackground(back);
    if (col.kind == Cell_Kind::Option) {
        show_option_cell(f, t, column, row);
    } else if (col.kind == Cell_Kind::Check_Box) {
        item->setCheckState(c->on ? Qt::Checked : Qt::Unchecked);
    } else {
        const QString text = qs(c->text);
        if (item->text() != text) item->setText(text);
    }
}

// The ids a grid's table works for: the dialog that holds the grid's model,
// the window its messages carry and the field (set when the table is made).
struct Grid_Ids {
    int dialog = 0, window = 0, field = 0;
};
Grid_Ids grid_ids(const QTableWidget* t) {
    return {t->property("kestrel_dialog").toInt(), t->property("kestrel_window").toInt(),
            t->property("kestrel_field").toInt()};
}

// Queues a grid's Field_Changed with the cell left and the cell entered.
void post_cell_move(const Grid_Ids& ids, const Grid_Cell_Move& move) {
    if (dropping_user_actions()) return;
    Message m{Message_Kind::Field_Changed, ids.window, ids.field, ids.field, 0.0, 0.0};
    m.cell_left_column = move.column_left;
    m.cell_left_row = move.row_left;
    m.cell_entered_column = move.column_entered;
    m.cell_entered_row = move.row_entered;
    Post_Message(m);
}

// An option cell is a combo box over its table item, offering the column's
// items; the user's choice goes to the model as a cell entry.
void show_option_cell(const Field_Model& f, QTableWidget* t, int column, int row) {
    const Cell_Model* c = f.cell(column, row);
    const Grid_Column& col = f.columns[static_cast<std::size_t>(column - 1)];
    auto* box = qobject_cast<QComboBox*>(t->cellWidget(row - 1, column - 1));
    if (!box) {
        box = new QComboBox;
        box->setObjectName(QStringLiteral("option_%1_%2").arg(row).arg(column));
        const Grid_Ids ids = grid_ids(t);
        QObject::connect(box, &QComboBox::activated, box, [ids, t, box](int index) {
            if (dropping_user_actions()) return;
            // The box's own row and column (rows deleted above it move it up).
            const QModelIndex at = t->indexAt(box->pos());
            const int column = at.column() + 1, row = at.row() + 1;
            const Dialog_Model* dm = Loaded_Dialog(ids.dialog);
            const Field_Model* fm = dm ? dm->field(ids.field) : nullptr;
            if (!fm) return;
            if (!User_Edits_Cell(ids.dialog, ids.field, column, row, std::to_string(index + 1)).empty()) {
                const QSignalBlocker block(box);
                show_option_cell(*fm, t, column, row);
            } else if (fm->report_changes) {
                post_cell_move(ids, {column, row, column, row});
            }
        });
        t->setCellWidget(row - 1, column - 1, box);
    }
    const QSignalBlocker block(box);
    QStringList items;
    for (const auto& it : col.items) items << qs(it);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(static_cast<int>(c->integer) - 1);
    box->setEnabled(!col.read_only && c->state == Cell_State::Enabled && f.grid_state == Cell_State::Enabled);
}

// The columns' widths of a grid from its template: dialog units (a quarter
// of the font's average character each), never narrower than the header;
// set when the grid is made and whenever the program gives it other
// columns (their count, headers or widths), and left alone otherwise (a
// width the user dragged stays). The grid is kept at least wide enough for
// every column beside its row labels (which widen as rows are labelled) and
// the scroll bar, so that a grid whose template or rows change at run time
// still shows all its columns; up to Grid_Max_Width, beyond which its
// columns scroll sideways (a dialog is at most Dialog_Max_Width wide).
void size_grid_columns(const Field_Model& f, QTableWidget* t) {
    QString key;
    for (const auto& c : f.columns) key += qs(c.header) + QChar(0x1f) + QString::number(c.width) + QChar(0x1e);
    if (!t->property("kestrel_columns").isValid() || t->property("kestrel_columns").toString() != key) {
        t->setProperty("kestrel_columns", key);
        const int average = std::max(1, t->fontMetrics().averageCharWidth());
        for (std::size_t c = 0; c < f.columns.size(); ++c) {
            const int header = t->fontMetrics().horizontalAdvance(qs(f.columns[c].header)) + 16;
            t->setColumnWidth(static_cast<int>(c),
                              std::max(header, f.columns[c].width > 0 ? f.columns[c].width * average / 4 : 80));
        }
    }
    // The header keeps a section no narrower than its style's minimum, so
    // the widths are read back rather than summed from the template.
    // A grid of a placed dialog has the size of its place (it scrolls).
    if (t->property("kestrel_placed").toBool()) return;
    int wide = 2 * t->frameWidth() + t->verticalHeader()->sizeHint().width() + t->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < t->columnCount(); ++c) wide += t->columnWidth(c);
    wide = std::min(wide, std::min(Grid_Max_Width, client_room(t->window(), true).width() - (Dialog_Max_Width - Grid_Max_Width)));
    if (t->minimumWidth() != wide) t->setMinimumWidth(wide);
}

// Mirrors a grid's columns, rows, header labels and cells into its table.
void show_grid(const Field_Model& f, QTableWidget* t) {
    const QSignalBlocker block(t);
    if (t->columnCount() != static_cast<int>(f.columns.size())) t->setColumnCount(static_cast<int>(f.columns.size()));
    if (t->rowCount() != f.rows) t->setRowCount(f.rows);
    for (int c = 1; c <= static_cast<int>(f.columns.size()); ++c) {
        const QString header = qs(f.columns[static_cast<std::size_t>(c - 1)].header);
        QTableWidgetItem* h = t->horizontalHeaderItem(c - 1);
        if (!h) t->setHorizontalHeaderItem(c - 1, h = new QTableWidgetItem);
        if (h->text() != header) h->setText(header);
    }
    // A row without a label shows its number, as Qt's own header does.
    for (int r = 1; r <= f.rows; ++r) {
        const std::string& label = f.row_labels[static_cast<std::size_t>(r - 1)];
        QTableWidgetItem* h = t->verticalHeaderItem(r - 1);
        if (label.empty()) {
            if (h) delete t->takeVerticalHeaderItem(r - 1);
        } else {
            if (!h) t->setVerticalHeaderItem(r - 1, h = new QTableWidgetItem);
            if (h->text() != qs(label)) h->setText(qs(label));
        }
    }
    for (int r = 1; r <= f.rows; ++r)
        for (int c = 1; c <= static_cast<int>(f.columns.size()); ++c) show_cell(f, t, c, r);
    if (f.current_row >= 1 && f.current_column >= 1) t->setCurrentCell(f.current_row - 1, f.current_column - 1);
    size_grid_columns(f, t);
}

// A text box's text in Qt's line ends ("\n") from the program's ("\r\n"), and back.
QString box_text_to_qt(const std::string& text) {
    QString t = qs(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

std::string box_text_from_qt(QString text) {
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toStdString();
}

// Mirrors a list box's items and choice into its list widget.
void show_list_box(const Field_Model& f, QListWidget* list) {
    QStringList items;
    for (const auto& it : f.items) items << qs(it);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    if (shown != items) {
        list->clear();
        list->addItems(items);
    }
    list->setCurrentRow(f.option - 1);
    if (f.option == 0) list->clearSelection();
}

// Mirrors a drop list's items and choice into its combo box.
void show_drop_list(const Field_Model& f, QComboBox* box) {
    QStringList items;
    for (const auto& it : f.items) items << qs(it);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(f.option - 1);
}

// Mirrors a field's model into its widget, without the widget's signals
// (they report the user's entries only).
// A tab control as the model holds it: the page shown and each page's state.
void show_tabs(const Field_Model& f, QTabWidget* tabs) {
    const QSignalBlocker block(tabs);
    for (std::size_t i = 0; i < f.pages.size() && static_cast<int>(i) < tabs->count(); ++i) {
        tabs->setTabEnabled(static_cast<int>(i), f.page_enabled[i]);
        if (f.pages[i] == f.page) tabs->setCurrentIndex(static_cast<int>(i));
    }
}

// Mirrors a picture field's picture into its label, painted afresh only
// when the program has put another since (the label keeps the count of puts
// it shows). The label is the resource's size when it gives one, else the
// picture's.
void show_picture(const Field_Model& f, QLabel* label) {
    const QVariant shown = label->property("picture_serial");
    if (shown.isValid() && shown.toUInt() == f.picture_serial) return;
    label->setProperty("picture_serial", f.picture_serial);
    const bool fixed = f.picture_field_width > 0 && f.picture_field_height > 0;
    if (f.picture_width < 1 || f.picture_height < 1) {
        label->setPixmap(QPixmap());
        if (!fixed) label->setFixedSize(0, 0);
        return;
    }
    label->setPixmap(QPixmap::fromImage(qt_detail::Render_Picture(f.picture_width, f.picture_height, f.picture)));
    if (!fixed) label->setFixedSize(f.picture_width, f.picture_height);
}

void show_field(const Field_Model& f, QWidget* w) {
    const QSignalBlocker block(w);
    w->setEnabled(f.state == Field_State::Enabled &&
                  (f.kind != Field_Kind::Grid || f.grid_state != Cell_State::Disabled));
    w->setVisible(f.state != Field_State::Hidden);
    const QString text = qs(f.text);
    // A painted field (a colour swatch) fills its background; a swatch with no text keeps a size.
    if (f.background) {
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QColor(f.background->red, f.background->green, f.background->blue));
        // The edit area of a spin, line or text field is painted with Base:
        // a count field coloured by the program shows its colour there.
        p.setColor(QPalette::Base, QColor(f.background->red, f.background->green, f.background->blue));
        w->setPalette(p);
        if (f.kind == Field_Kind::Label) w->setMinimumSize(32, 16);
    }
    switch (f.kind) {
        case Field_Kind::Label: static_cast<QLabel*>(w)->setText(text); break;
        case Field_Kind::Group_Box: static_cast<QGroupBox*>(w)->setTitle(text); break;
        case Field_Kind::String:
        case Field_Kind::Real: {
            auto* e = static_cast<QLineEdit*>(w);
            if (e->text() != text) e->setText(text);
            // A Real field's range bounds what its validator takes.
            if (auto* v = const_cast<QDoubleValidator*>(qobject_cast<const QDoubleValidator*>(e->validator()))) {
                const bool whole = f.real_min == std::numeric_limits<double>::lowest() &&
                                   f.real_max == std::numeric_limits<double>::max();
                if (!whole) {
                    v->setBottom(f.real_min);
                    v->setTop(f.real_max);
                }
            }
            break;
        }
        case Field_Kind::Integer: {
            auto* spin = static_cast<QSpinBox*>(w);
            // The model's range (the widget's is int).
            spin->setRange(static_cast<int>(std::clamp<long>(f.integer_min, INT_MIN, INT_MAX)),
                           static_cast<int>(std::clamp<long>(f.integer_max, INT_MIN, INT_MAX)));
            spin->setValue(static_cast<int>(std::clamp<long>(f.integer, INT_MIN, INT_MAX)));
            spin->setSingleStep(static_cast<int>(std::clamp<long>(f.small_step, 1, INT_MAX)));
            static_cast<Spin_Field*>(spin)->large_step = f.large_step;
            // A cleared field shows no number.
            if (!f.readable) spin->clear();
            break;
        }
        case Field_Kind::Check_Box: {
            auto* c = static_cast<QCheckBox*>(w);
            c->setText(text);
            c->setChecked(f.on);
            break;
        }
        case Field_Kind::Radio_Button: {
            auto* r = static_cast<QRadioButton*>(w);
            r->setText(text);
            r->setChecked(f.on);
            break;
        }
        case Field_Kind::Push_Button: static_cast<QPushButton*>(w)->setText(text); break;
        case Field_Kind::Grid: show_grid(f, static_cast<QTableWidget*>(w)); break;
        case Field_Kind::Drop_List: show_drop_list(f, static_cast<QComboBox*>(w)); break;
        case Field_Kind::List_Box: show_list_box(f, static_cast<QListWidget*>(w)); break;
        case Field_Kind::Text_Box: {
            auto* e = static_cast<QPlainTextEdit*>(w);
            const QString shown = box_text_to_qt(f.text);
            if (e->toPlainText() != shown) e->setPlainText(shown);
            break;
        }
        case Field_Kind::Tree: break;  // its items are mirrored by show_tree
        case Field_Kind::Tab: show_tabs(f, static_cast<QTabWidget*>(w)); break;
        case Field_Kind::Progress_Bar: {
            auto* bar = static_cast<QProgressBar*>(w);
            bar->setRange(f.progress_min, f.progress_max);
            bar->setValue(static_cast<int>(f.integer));
            break;
        }
        case Field_Kind::Track_Bar: {
            auto* slider = static_cast<QSlider*>(w);
            slider->setRange(f.track_min, f.track_max);
            slider->setValue(static_cast<int>(f.integer));
            break;
        }
        case Field_Kind::Picture: show_picture(f, static_cast<QLabel*>(w)); break;
        case Field_Kind::Gl_Area: break;  // drawn by its view
    }
}

// Mirrors a tree's items and selection into its widget, afresh; items
// holds them by the program's ids afterwards.
void show_tree(const Field_Model& f, QTreeWidget* t, std::map<int, QTreeWidgetItem*>& items) {
    const QSignalBlocker block(t);
    t->clear();
    items.clear();
    for (const Tree_Item& it : f.tree) {
        auto parent = items.find(it.parent);
        auto* item = parent == items.end() ? new QTreeWidgetItem(t) : new QTreeWidgetItem(parent->second);
        item->setText(0, qs(it.text));
        item->setData(0, Qt::UserRole, it.id);
        if (it.checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, it.checked ? Qt::Checked : Qt::Unchecked);
        }
        items[it.id] = item;
    }
    for (const Tree_Item& it : f.tree) items[it.id]->setExpanded(it.expanded);
    auto sel = items.find(f.tree_selected);
    t->setCurrentItem(sel == items.end() ? nullptr : sel->second);
}

// Every field's widget knows its dialog (the model's: a page's own id) and
// field, so that a focus move can be told in fields.
void mark_field(QWidget* w, int dialog, int field) {
    w->setProperty("kestrel_focus_dialog", dialog);
    w->setProperty("kestrel_focus_field", field);
}

struct Focus_Field {
    int dialog = 0, field = 0;
};

// A dialog held in a window: a split's panel or the window's client area.
struct Panel_Or_Client {
    int dialog = 0;
    QPointer<QScrollArea> scroll;
};

// The field a widget belongs to: the nearest field widget at or above it
// (a spin box's inner line, a grid's cell editor), within its dialog; none
// for a widget of no field.
Focus_Field field_of(const QWidget* w) {
    for (const QObject* o = w; o; o = o->parent()) {
        const QVariant field = o->property("kestrel_focus_field");
        if (field.isValid()) return {o->property("kestrel_focus_dialog").toInt(), field.toInt()};
        if (qobject_cast<const QDialog*>(o) || (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()))
            return {};
    }
    return {};
}

// Whether a loaded dialog, or the dialog holding it as a page, reports focus moves.
bool reports_focus(int dialog) {
    const Dialog_Model* d = Loaded_Dialog(dialog);
    if (!d) return false;
    const Dialog_Model* holder = d->parent != 0 ? Loaded_Dialog(d->parent) : nullptr;
    return d->report_focus_changes || (holder && holder->report_focus_changes);
}

// Counts the backend's calls that mirror the program's: a focus move they
// cause (a field disabled or hidden, a dialog shown with a focus field) is
// the program's, not the user's.
struct Program_Acts {
    explicit Program_Acts(int& depth) : depth_(depth) { ++depth_; }
    ~Program_Acts() { --depth_; }
    Program_Acts(const Program_Acts&) = delete;
    Program_Acts& operator=(const Program_Acts&) = delete;

private:
    int& depth_;
};

class Qt_Backend;
Qt_Backend* active = nullptr;

class Qt_Backend final : public Backend {
public:
    Qt_Backend() {
        // The views' surface format must be the default before the application exists.
        Gl_Prepare_Surface();
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "kestrel";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
        }
        active = this;
        // Every window and dialog kept within the screen's work area.
        fitter_ = std::make_unique<Screen_Fitter>();
        qApp->installEventFilter(fitter_.get());
        // The user's focus moves out of a field of a dialog that reports them.
        focus_watch_ = std::make_unique<QObject>();
        QObject::connect(qApp, &QApplication::focusChanged, focus_watch_.get(),
                         [this](QWidget* old, QWidget* now) { focus_moved(old, now); });
    }
    ~Qt_Backend() override {
        focus_watch_.reset();  // the widgets below go without reporting
        if (fitter_) qApp->removeEventFilter(fitter_.get());
        fitter_.reset();
        for (auto& [id, t] : timers_) delete t;
        timers_.clear();
        for (auto& [id, d] : dialogs_) delete d.widget;
        dialogs_.clear();
        // Children first: the root's widget owns theirs.
        while (!windows_.empty()) {
            auto last = std::prev(windows_.end());
            QWidget* w = last->second.widget;
            windows_.erase(last);
            delete w;
        }
        active = nullptr;
    }

    QWidget* widget(int id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second.widget;
    }

    std::string_view name() const override { return "qt"; }
    bool destroy_at_exit() const override { return false; }
    void display_size(int& width, int& height) override {
        const QScreen* s = QGuiApplication::primaryScreen();
        const QRect r = s ? s->geometry() : QRect(0, 0, 1280, 1024);
        width = r.width();
        height = r.height();
    }

    Dialog_Widget* dialog_widget(int id) const {
        auto it = dialogs_.find(id);
        return it == dialogs_.end() ? nullptr : it->second.widget;
    }

    void window_opened(const Window_Model& w) override {
        if (w.child_options) {
            open_child_with_bars(w);
            return;
        }
        QWidget* parent = w.id == Root_Window ? nullptr : widget(Root_Window);
        QWidget* widget = w.id == Root_Window ? new QMainWindow : new QWidget(parent, Qt::Window);
        widget->setWindowTitle(qs(w.title));
        if (w.width > 0 && w.height > 0) widget->resize(w.width, w.height);
        if (w.width > 0) widget->setProperty(qt_detail::Asked_Width_Property, true);
        if (w.has_options) {
            if (w.flags & Window_Stay_On_Top) widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (w.x >= 0 && w.y >= 0) widget->move(w.x, w.y);
        }
        widget->installEventFilter(new Close_Filter(w.id, widget));
        if (w.id == Root_Window) widget->setCursor(qt_cursor(Current_Cursor_Shape()));
        windows_[w.id] = Window{};
        windows_[w.id].widget = widget;
        // A root window opened hidden (a program of dialogs only) is never shown.
        if (w.id == Root_Window && w.has_options && (w.flags & Window_Hide_Root)) return;
        widget->show();
        if (w.id != Root_Window && !(w.has_options && w.x >= 0 && w.y >= 0)) place_clear_of_others(widget);
    }
    void window_titled(int window, const Window_Model* w, std::string_view title) override {
        if (!w) return;
        if (QWidget* wid = widget(window)) wid->setWindowTitle(qs(title));
    }
    void window_closed(const Window_Model& w) override {
        const Program_Acts acts(program_acts_);
        offer_save(w.id);
        auto it = windows_.find(w.id);
        if (it == windows_.end()) return;
        QWidget* widget = it->second.widget;
        release_panel(w.id);
        windows_.erase(it);
        graphics_.forget_window(widget);
        forget_child_bars(w.id);
        if (w.id == Root_Window) {
            // Its menu bar, tool bar and status bar go with it.
            menu_actions_.clear();
            tool_actions_.clear();
            slot_bars_.clear();
            status_labels_.clear();
        }
        // The root owns its children's widgets; those already gone are erased above.
        if (w.id == Root_Window)
            for (auto& [id, c] : windows_) {
                c.widget->setParent(nullptr, Qt::Window);
                c.widget->show();
            }
        delete widget;
    }
    void window_selected(int) override {}
    void editor_opened(const Window_Model& w) override {
        const Program_Acts acts(program_acts_);
        auto it = windows_.find(w.id);
        if (it == windows_.end()) return;
        offer_save(w.id);  // before its text is replaced
        auto& win = it->second;
        if (!win.editor) {
            release_panel(w.id);  // the editor takes the window's central area
            win.editor = new QPlainTextEdit;
            win.editor->setLineWrapMode(QPlainTextEdit::NoWrap);
            // The files edited are column files (control files, listings):
            // a fixed-pitch font keeps their columns under each other.
            win.editor->setFont(editor_font());
            // The kit's editor saves its text with the usual key (Ctrl+S).
            auto* save = new QAction(win.editor);
            // The platform's save keys; Ctrl+S where the platform names none.
            QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Save);
            if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_S))) keys.append(QKeySequence(Qt::CTRL | Qt::Key_S));
            save->setShortcuts(keys);
            save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            const int id = w.id;
            QObject::connect(save, &QAction::triggered, win.editor, [this, id] { save_editor(id); });
            win.editor->addAction(save);
            if (QSplitter* split = graphics_.splitter_of(win.widget)) {
                // A split window: the editor takes the upper pane.
                delete split->replaceWidget(0, win.editor);
            } else if (auto* main = qobject_cast<QMainWindow*>(win.widget)) {
                main->setCentralWidget(win.editor);
            } else {
                auto* layout = new QVBoxLayout(win.widget);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(win.editor);
            }
        }
        win.editor->setReadOnly(w.edit_options == Edit_Options::Edit_Viewer);
        win.editor->setPlainText(editor_text(w.text));
        win.edit_file = w.edit_file;
        win.crlf = w.text.find("\r\n") != std::string::npos;
        win.utf8 = qs(w.text).toUtf8() == QByteArray(w.text.data(), static_cast<qsizetype>(w.text.size()));
        win.editor->document()->setModified(false);
        // A viewer shown again comes to the front.
        if (w.viewer) {
            win.widget->raise();
            win.widget->activateWindow();
        }
    }
    void editor_inserted(const Window_Model& w, std::size_t offset, std::string_view text) override {
        auto it = windows_.find(w.id);
        if (it == windows_.end() || !it->second.editor) return;
        QPlainTextEdit* e = it->second.editor;
        // The pane follows the newest line (a run's messages) unless the
        // user has scrolled back from the end; then it stays where it is.
        QScrollBar* bar = e->verticalScrollBar();
        const bool follow = bar->value() >= bar->maximum();
        const int kept = bar->value();
        // The program's text is no change of the user's: the document keeps
        // the modified state the user gave it (a save offer on closing is
        // for typed text only).
        const bool user_changed = e->document()->isModified();
        if (offset + text.size() == w.text.size() && (offset == 0 || w.text[offset - 1] != '\r')) {
            QTextCursor c = e->textCursor();
            c.movePosition(QTextCursor::End);
            c.insertText(editor_text(text));
        } else {
            e->setPlainText(editor_text(w.text));
        }
        e->document()->setModified(user_changed);
        bar->setValue(follow ? bar->maximum() : kept);
    }

    int show_box(const Box_Request& box) override {
        QMessageBox mb(QApplication::activeWindow());
        mb.setWindowTitle(qs(box.title));
        mb.setText(qs(box.text));
        switch (box.icon) {
            case Box_Icon::Information: mb.setIcon(QMessageBox::Information); break;
            case Box_Icon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
            case Box_Icon::Question: mb.setIcon(QMessageBox::Question); break;
            case Box_Icon::Stop: mb.setIcon(QMessageBox::Critical); break;
        }
        std::vector<QPushButton*> buttons;
        if (box.buttons == Box_Buttons::Yes_No) {
            buttons.push_back(mb.addButton(QMessageBox::Yes));
            buttons.push_back(mb.addButton(QMessageBox::No));
            mb.setEscapeButton(buttons[1]);
        } else if (box.buttons == Box_Buttons::Ok_Cancel) {
            buttons.push_back(mb.addButton(QMessageBox::Ok));
            buttons.push_back(mb.addButton(QMessageBox::Cancel));
            mb.setEscapeButton(buttons[1]);
        } else if (box.buttons == Box_Buttons::Yes_No_Cancel) {
            buttons.push_back(mb.addButton(QMessageBox::Yes));
            buttons.push_back(mb.addButton(QMessageBox::No));
            buttons.push_back(mb.addButton(QMessageBox::Cancel));
            mb.setEscapeButton(buttons[2]);
        } else {
            buttons.push_back(mb.addButton(QMessageBox::Ok));
            mb.setEscapeButton(buttons[0]);
        }
        mb.setDefaultButton(buttons[static_cast<std::size_t>(box.default_button - 1)]);
        mb.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (mb.clickedButton() == buttons[i]) return static_cast<int>(i) + 1;
        return static_cast<int>(buttons.size());  // closed otherwise: the escape button
    }

    // A file selector as Qt's own static calls make it, at a size that
    // shows its list's columns whole (as much of it as the screen's room
    // allows); the chosen paths (none: cancelled).
    static QStringList run_selector(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                                    QFileDialog::FileMode mode, bool save) {
        QFileDialog dlg(parent, title, start, filter);
        dlg.setFileMode(mode);
        if (save) dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (mode == QFileDialog::Directory) dlg.setOption(QFileDialog::ShowDirsOnly, true);
        dlg.resize(QSize(960, 600).boundedTo(client_room(&dlg, true)));
        // The detail list: the name takes what the size, type and date leave.
        for (QHeaderView* h : dlg.findChildren<QHeaderView*>()) {
            if (h->orientation() != Qt::Horizontal || h->count() < 2) continue;
            h->setStretchLastSection(false);
            h->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int c = 1; c < h->count(); ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        }
        if (dlg.exec() != QDialog::Accepted) return {};
        return dlg.selectedFiles();
    }
    Selector_Answer select(const Selector_Request& r) override {
        QString path;
        QWidget* parent = QApplication::activeWindow();
        if (r.kind == Selector_Kind::Directory)
            path = run_selector(parent, qs(r.title), qs(r.start), QString(), QFileDialog::Directory, false).value(0);
        else if (r.flags & Select_Save)
            path = run_selector(parent, qs(r.title), qs(r.start), qt_filter(r.filter), QFileDialog::AnyFile, true).value(0);
        else if (r.flags & Select_Multiple) {
            // The dialog chooses files of the one directory it shows.
            const QStringList paths =
                run_selector(parent, qs(r.title), qs(r.start), qt_filter(r.filter), QFileDialog::ExistingFiles, false);
            Selector_Answer a;
            a.ok = !paths.isEmpty();
            if (paths.size() == 1) a.path = paths.front().toStdString();
            if (paths.size() > 1) {
                a.directory = QFileInfo(paths.front()).absolutePath().toStdString();
                for (const QString& p : paths) a.names.push_back(QFileInfo(p).fileName().toStdString());
            }
            return a;
        } else
            path = run_selector(parent, qs(r.title), qs(r.start), qt_filter(r.filter), QFileDialog::ExistingFile, false)
                       .value(0);
        Selector_Answer a;
        a.ok = !path.isEmpty();
        a.path = path.toStdString();
        return a;
    }

    void busy(bool on) override {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    void wait_for_messages() override { QApplication::processEvents(QEventLoop::WaitForMoreEvents); }
    void poll_messages() override { QApplication::processEvents(QEventLoop::AllEvents); }
    void message_taken(const Message&) override {}
    void pump_paint_only() override {
        // Paint events, timers and the window system's other events, with Qt
        // holding the user's input back; Qt delivers what it held back at
        // the next processing without the flag, so that follows at once,
        // into the dropper: no click or key of the wait reaches a widget
        // later (a key pressed during the run would close the first box
        // shown after it). An action triggered meanwhile queues nothing.
        Input_Dropper dropper;
        QCoreApplication::instance()->installEventFilter(&dropper);
        const QScopedValueRollback<bool> waiting(waiting_for_program_, true);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::instance()->removeEventFilter(&dropper);
    }
    bool waiting_for_program() const { return waiting_for_program_; }

    void root_menu_loaded(const Menu_Resource& menu) override {
        auto* main = qobject_cast<QMainWindow*>(widget(Root_Window));
        if (!main) return;
        drop_actions(menu_actions_);
        main->menuBar()->clear();
        add_menu_items(main->menuBar(), nullptr, menu.items);
        main->menuBar()->setVisible(true);
        refresh_commands();
    }
    // A mode's bars in place of the window's, or the window's back: the
    // menu bar rebuilt (hidden when there is none) with the inserted
    // commands, the slots' bars, and every action's state from the model.
    void root_bars_changed(const Root_Bars_Change& c) override {
        if (!c.applied) return;
        auto* main = qobject_cast<QMainWindow*>(widget(Root_Window));
        if (!main) return;
        const Menu_Resource* menu = c.menu ? Registered_Menu(c.menu) : nullptr;
        if (menu) {
            root_menu_loaded(*menu);
            for (const auto& ins : c.inserted) menu_item_inserted(ins.anchor, ins.item, ins.text, true);
        } else {
            drop_actions(menu_actions_);
            main->menuBar()->clear();
            main->menuBar()->setVisible(false);
        }
        for (int slot = 1; slot <= static_cast<int>(c.tool_bars.size()); ++slot) {
            const int id = c.tool_bars[static_cast<std::size_t>(slot - 1)];
            const Tool_Bar_Resource* bar = id ? Registered_Tool_Bar(id) : nullptr;
            if (bar) slot_bars_[slot] = *bar;
            else slot_bars_.erase(slot);
        }
        build_tool_bars();
        refresh_commands();
    }
    void tool_bar_loaded(int slot, const Tool_Bar_Resource* tool_bar, bool) override {
        if (tool_bar) slot_bars_[slot] = *tool_bar;
        else slot_bars_.erase(slot);
        build_tool_bars();
    }
    void menu_state_set(int item, Menu_State_Kind, Item_State) override {
        refresh_command(item);
        refresh_child_command(item);
    }
    void menu_string_set(int item, std::string_view) override { refresh_command(item); }
    // An inserted command goes right after its anchor in the anchor's menu.
    void menu_item_inserted(int anchor, int item, std::string_view text, bool applied) override {
        if (!applied) return;
        auto found = menu_actions_.find(anchor);
        if (found == menu_actions_.end()) return;
        QAction* at = found->second;
        for (QObject* o : at->associatedObjects()) {
            auto* holder = qobject_cast<QWidget*>(o);
            if (!qobject_cast<QMenu*>(o) && !qobject_cast<QMenuBar*>(o)) continue;
            const QList<QAction*> actions = holder->actions();
            const qsizetype k = actions.indexOf(at);
            QAction* before = k >= 0 && k + 1 < actions.size() ? actions[k + 1] : nullptr;
            auto* a = new QAction(qs(std::string(text)), holder);
            a->setObjectName(object_name("command_", item));
            holder->insertAction(before, a);
            connect_command(a, item, false);
            menu_actions_.emplace(item, a);
            refresh_command(item);
            return;
        }
    }
    bool text_file_printed(std::string_view, const std::vector<std::string>& lines, std::string_view output,
                           std::string& why) override {
        return qt_detail::Print_Text_Lines(lines, std::string(output), why);
    }

    void status_bar_laid_out(const Window_Model& w) override {
        if (w.id != Root_Window) {
            child_status_laid_out(w);
            return;
        }
        auto* main = qobject_cast<QMainWindow*>(widget(w.id));
        if (!main) return;
        for (QLabel* l : status_labels_) delete l;
        status_labels_.clear();
        if (w.status.empty()) {
            main->setStatusBar(nullptr);
            return;
        }
        QStatusBar* bar = main->statusBar();
        bar->setSizeGripEnabled(false);
        int used = 0;
        for (const auto& p : w.status) used += p.width > 0 ? p.width : 0;
        for (std::size_t i = 0; i < w.status.size(); ++i) {
            const auto& p = w.status[i];
            auto* label = new QLabel(bar);
            label->setObjectName(object_name("status_", static_cast<int>(i) + 1));
            // The part takes its share of the width beyond the room of its
            // text (room_for_text, as each text is written).
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setMinimumWidth(1);
            if (p.style == 1) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // Widths are ten-thousandths of the window's; -1 takes the rest.
            const int stretch = p.width > 0 ? p.width : std::max(1, 10000 - used);
            bar->addWidget(label, stretch);
            status_labels_.push_back(label);
        }
    }
    void status_bar_written(const Window_Model& w, int part, std::string_view) override {
        if (w.id != Root_Window) {
            child_status_written(w, part);
            return;
        }
        if (part < 1 || part > static_cast<int>(status_labels_.size())) return;
        QLabel* label = status_labels_[static_cast<std::size_t>(part - 1)];
        label->setText(qs(w.status[static_cast<std::size_t>(part - 1)].text));
        room_for_text(label);
    }
    // A status part is never narrower than its text: its share of the
    // window's width is what it gets beyond that (the window widens for
    // the texts, up to the screen's work area).
    static void room_for_text(QLabel* label) {
        const QString text = label->text();
        // A framed label indents its text by half an x unless told otherwise.
        const int indent = label->indent() >= 0 ? label->indent()
                           : label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QChar('x')) / 2
                                                     : 0;
        const int need = text.isEmpty() ? 1
                                        : label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() +
                                              2 * label->margin() + indent + label->contentsMargins().left() +
                                              label->contentsMargins().right() + 1;
        if (label->minimumWidth() != need) label->setMinimumWidth(need);
    }

    void dialog_loaded(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        dialog_unloaded(d);
        Dialog_View view;
        // The messages of a tab page's fields carry the dialog that holds it.
        const int mid = d.parent != 0 ? d.parent : d.id;
        // Top-level, so that it outlives a root window closed before it.
        auto* dlg = new Dialog_Widget(mid, nullptr);
        view.widget = dlg;
        dlg->setObjectName(object_name("dialog_", d.id));
        dlg->setWindowTitle(qs(d.caption));
        auto* outer = new QVBoxLayout(dlg);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // A dialog of its own holds its fields in a body that scrolls when
        // they need more room than a dialog may take; a tab's page (unless
        // placed) holds them in a body that scrolls within its tab, its
        // push buttons below in view.
        QVBoxLayout* top = outer;
        const bool placed = d.unit_width > 0 && d.unit_height > 0;
        if (d.parent == 0 || !placed) {
            auto* body = new Dialog_Body(buttons, d.parent != 0);
            auto* fields = new QWidget;
            top = new QVBoxLayout(fields);
            top->setContentsMargins(0, 0, 0, 0);
            body->hold(fields);
            outer->addWidget(body, 1);
        }
        auto* form = new QFormLayout;
        top->addLayout(form);
        std::map<int, QButtonGroup*> groups;
        const int id = d.id;
        const int default_button = Default_Button(d);
        const auto make_button = [&](const Field_Model& f) {
            auto* b = new QPushButton;
            // Return presses the default button wherever the focus is; the
            // others are pressed by a click or the space bar.
            b->setAutoDefault(false);
            b->setDefault(f.id == default_button);
            const int fid = f.id;
            QObject::connect(b, &QPushButton::clicked, b, [mid, fid] { post(Message_Kind::Push_Button, mid, fid); });
            b->setObjectName(object_name("field_", f.id));
            mark_field(b, id, f.id);
            view.fields.emplace(f.id, b);
            return b;
        };
        // A field's row: its widget, then the push buttons that belong to it.
        const auto add_row = [&](const Field_Model& f, QWidget* w, bool labelled) {
            QLayout* beside = nullptr;
            for (const auto& b : d.fields) {
                if (b.kind != Field_Kind::Push_Button || Row_Owner(d, b) != f.id) continue;
                if (!beside) {
                    auto* row = new QHBoxLayout;
                    row->addWidget(w, 1);
                    beside = row;
                }
                beside->addWidget(make_button(b));
            }
            if (labelled) {
                if (beside) form->addRow(qs(f.label), beside);
                else form->addRow(qs(f.label), w);
            } else {
                if (beside) form->addRow(beside);
                else form->addRow(w);
            }
        };
        for (const auto& f : d.fields) {
            QWidget* w = nullptr;
            const int fid = f.id;
            switch (f.kind) {
                case Field_Kind::Label: {
                    auto* l = new QLabel;
                    l->setWordWrap(true);
                    add_row(f, l, false);
                    w = l;
                    break;
                }
                case Field_Kind::Group_Box: {
                    // A group box holds the fields after it, up to the next one.
                    auto* g = new QGroupBox;
                    form = new QFormLayout(g);
                    top->addWidget(g);
                    w = g;
                    break;
                }
                case Field_Kind::String:
                case Field_Kind::Real: {
                    QLineEdit* e = nullptr;
                    if (f.kind == Field_Kind::Real) {
                        auto* line = new Real_Line;
                        e = line;
                        auto* v = new QDoubleValidator(e);
                        v->setLocale(QLocale::c());
                        v->setNotation(QDoubleValidator::ScientificNotation);
                        e->setValidator(v);
                        // A step of a field given steps: the model moves
                        // (within its range; a cleared field stays so), the
                        // line shows its text, and a step that moved it
                        // queues the Field_Changed of an Integer field's step.
                        line->stepped = [id, mid, fid, line](int count, bool large) {
                            const Field_Model* m = Loaded_Field(id, fid);
                            if (!m || m->real_small_step <= 0.0 || line->isReadOnly()) return false;
                            bool moved = false;
                            if (!User_Steps(id, fid, count, large, moved).empty()) return true;
                            if (moved) {
                                line->setText(qs(m->text));
                                if (!dropping_user_actions())
                                    Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                            }
                            return true;
                        };
                    } else {
                        e = new QLineEdit;
                    }
                    if (f.kind == Field_Kind::String && f.max_length > 0) e->setMaxLength(f.max_length);
                    const bool upper = f.kind == Field_Kind::String && f.upper_case;
                    QObject::connect(e, &QLineEdit::textEdited, e, [id, fid, e, upper](const QString& t) {
                        // Letters turned to upper case as they are typed.
                        if (upper && t != t.toUpper()) {
                            const int at = e->cursorPosition();
                            e->setText(t.toUpper());
                            e->setCursorPosition(at);
                        }
                        // An intermediate real ("", "-", "1e") keeps the last value.
                        User_Types(id, fid, e->text().toStdString());
                    });
                    add_row(f, e, true);
                    w = e;
                    break;
                }
                case Field_Kind::Integer: {
                    auto* spin = new Spin_Field;
                    spin->setRange(INT_MIN, INT_MAX);
                    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                                     [id, fid](int v) { User_Types(id, fid, std::to_string(v)); });
                    // As the kit's spin field: a step (arrow, key, wheel)
                    // and a typed value the focus leaves enter a
                    // Field_Changed with the field as the one that has the
                    // focus; the value itself is the model's at every key.
                    spin->changed = [mid, fid] {
                        if (!dropping_user_actions()) Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    };
                    // A dialog that reports focus moves reports the typed
                    // value's leave as the move (field left, field entered).
                    spin->typed_left = [id, mid, fid] {
                        if (!dropping_user_actions() && !reports_focus(id))
                            Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    };
                    add_row(f, spin, true);
                    w = spin;
                    break;
                }
                case Field_Kind::Check_Box: {
                    auto* c = new QCheckBox;
                    // The user's tick (the program's puts block the signals):
                    // the model takes it, then a Field_Changed with the box
                    // as the field that has the focus.
                    QObject::connect(c, &QCheckBox::toggled, c, [id, mid, fid](bool on) {
                        if (dropping_user_actions()) return;
                        if (User_Checks(id, fid, on).empty())
                            Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    });
                    add_row(f, c, false);
                    w = c;
                    break;
                }
                case Field_Kind::Radio_Button: {
                    auto* r = new QRadioButton;
                    auto*& group = groups[f.group];
                    if (!group) group = new QButtonGroup(dlg);
                    group->addButton(r);
                    // Only the button turned on reports the change (the one
                    // turned off by the group says nothing); pressing the
                    // button already on toggles nothing and queues nothing.
                    QObject::connect(r, &QRadioButton::toggled, r, [id, mid, fid](bool on) {
                        if (!on || dropping_user_actions()) return;
                        if (User_Presses_Radio(id, fid).empty())
                            Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    });
                    add_row(f, r, false);
                    w = r;
                    break;
                }
                case Field_Kind::Grid: {
                    auto* t = new QTableWidget(0, static_cast<int>(f.columns.size()));
                    QStringList headers;
                    // The cells' editors take any text, as the kit's grid does:
                    // the model keeps an Integer or Real cell's text that is
                    // not a number, and the program's readers tell it.
                    for (const auto& c : f.columns) headers << qs(c.header);
                    t->setHorizontalHeaderLabels(headers);
                    t->horizontalHeader()->setStretchLastSection(true);
                    size_grid_columns(f, t);
                    t->setSelectionMode(QAbstractItemView::SingleSelection);
                    t->setProperty("kestrel_dialog", id);
                    t->setProperty("kestrel_window", mid);
                    t->setProperty("kestrel_field", fid);
                    const Grid_Ids ids{id, mid, fid};
                    // The user's move into another cell: the model takes it,
                    // then a grid that reports changes queues the cell left
                    // and the cell entered. A click in the cell the user is
                    // in (not a check box's: its entry reports it) queues
                    // that cell as both.
                    // Qt makes a cell current by itself when the table first
                    // takes the focus (no cell before): the model takes it,
                    // and the move is reported only when a click made it.
                    QObject::connect(t, &QTableWidget::currentCellChanged, t,
                                     [ids, t](int row, int column, int previous_row, int) {
                                         if (dropping_user_actions() || row < 0 || column < 0) return;
                                         Grid_Cell_Move move;
                                         if (!User_Enters_Cell(ids.dialog, ids.field, column + 1, row + 1, move).empty())
                                             return;
                                         const Dialog_Model* dm = Loaded_Dialog(ids.dialog);
                                         const Field_Model* fm = dm ? dm->field(ids.field) : nullptr;
                                         t->setProperty("kestrel_pending", QVariant());
                                         if (previous_row < 0) {
                                             t->setProperty("kestrel_pending",
                                                            QList<QVariant>{move.column_left, move.row_left,
                                                                            move.column_entered, move.row_entered});
                                             return;
                                         }
                                         t->setProperty("kestrel_moved", true);
                                         if (fm && fm->report_changes) post_cell_move(ids, move);
                                     });
                    QObject::connect(t, &QTableWidget::cellClicked, t, [ids, t](int row, int column) {
                        const bool moved = t->property("kestrel_moved").toBool();
                        const QList<QVariant> pending = t->property("kestrel_pending").toList();
                        t->setProperty("kestrel_moved", false);
                        t->setProperty("kestrel_pending", QVariant());
                        if (moved || dropping_user_actions()) return;
                        const Dialog_Model* dm = Loaded_Dialog(ids.dialog);
                        const Field_Model* fm = dm ? dm->field(ids.field) : nullptr;
                        if (!fm || !fm->report_changes || column >= static_cast<int>(fm->columns.size())) return;
                        // The first click into the table: the move Qt's current cell made.
                        if (pending.size() == 4 && pending[2].toInt() == column + 1 && pending[3].toInt() == row + 1) {
                            post_cell_move(ids, {pending[0].toInt(), pending[1].toInt(), column + 1, row + 1});
                            return;
                        }
                        if (fm->columns[static_cast<std::size_t>(column)].kind == Cell_Kind::Check_Box) return;
                        Grid_Cell_Move move;
                        if (User_Enters_Cell(ids.dialog, ids.field, column + 1, row + 1, move).empty())
                            post_cell_move(ids, move);
                    });
                    QObject::connect(t, &QTableWidget::itemChanged, t, [id, fid, t, ids](QTableWidgetItem* item) {
                        const int column = item->column() + 1, row = item->row() + 1;
                        const Dialog_Model* dm = Loaded_Dialog(id);
                        const Field_Model* fm = dm ? dm->field(fid) : nullptr;
                        if (!fm || column > static_cast<int>(fm->columns.size())) return;
                        const bool check = fm->columns[static_cast<std::size_t>(column - 1)].kind == Cell_Kind::Check_Box;
                        const std::string text =
                            check ? (item->checkState() == Qt::Checked ? "1" : "0") : item->text().toStdString();
                        // A cell the model refuses (not a number) shows the model's value again;
                        // an entry it takes is reported as a change of the grid field.
                        if (!User_Edits_Cell(id, fid, column, row, text).empty()) {
                            const QSignalBlocker block(t);
                            show_cell(*fm, t, column, row);
                        } else if (fm->report_changes) {
                            post_cell_move(ids, {column, row, column, row});
                        }
                    });
                    add_row(f, t, !f.label.empty());
                    w = t;
                    break;
                }
                case Field_Kind::Drop_List: {
                    auto* box = new QComboBox;
                    // Only the user's choice: the program's puts block the signals.
                    QObject::connect(box, &QComboBox::activated, box, [id, mid, fid](int index) {
                        if (dropping_user_actions()) return;
                        bool changed = false;
                        if (User_Chooses(id, fid, index + 1, changed).empty() && changed)
                            Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    });
                    add_row(f, box, true);
                    w = box;
                    break;
                }
                case Field_Kind::Text_Box: {
                    auto* e = new QPlainTextEdit;
                    // Long lines scroll rather than wrap: an atoms list keeps its columns.
                    e->setLineWrapMode(QPlainTextEdit::NoWrap);
                    if (f.fixed_pitch || f.font_points > 0) {
                        QFont font = f.fixed_pitch ? editor_font() : e->font();
                        if (f.font_points > 0) font.setPointSize(f.font_points);
                        e->setFont(font);
                    }
                    e->setMinimumSize(480, 240);
                    // The user's edits (the program's puts block the signals),
                    // in the program's line ends.
                    QObject::connect(e, &QPlainTextEdit::textChanged, e, [id, fid, e] {
                        User_Types(id, fid, box_text_from_qt(e->toPlainText()));
                    });
                    add_row(f, e, !f.label.empty());
                    w = e;
                    break;
                }
                case Field_Kind::List_Box: {
                    auto* list = new QListWidget;
                    list->setSelectionMode(QAbstractItemView::SingleSelection);
                    // Only the user's choice (the program's puts block the
                    // signals): the model first, then Field_Changed as a drop list's.
                    QObject::connect(list, &QListWidget::currentRowChanged, list, [id, mid, fid](int row) {
                        if (row < 0 || dropping_user_actions()) return;
                        bool changed = false;
                        if (User_Chooses(id, fid, row + 1, changed).empty() && changed)
                            Post_Message({Message_Kind::Field_Changed, mid, fid, fid, 0.0, 0.0});
                    });
                    add_row(f, list, !f.label.empty());
                    w = list;
                    break;
                }
                case Field_Kind::Tree: {
                    auto* t = new QTreeWidget;
                    t->setColumnCount(1);
                    t->setHeaderHidden(true);
                    t->setSelectionMode(QAbstractItemView::SingleSelection);
                    t->setMinimumSize(320, 240);
                    // The user's selection (the program's calls block the signals).
                    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                                     [id, fid](QTreeWidgetItem* now, QTreeWidgetItem*) {
                                         if (dropping_user_actions()) return;
                                         User_Selects_Item(id, fid, now ? now->data(0, Qt::UserRole).toInt() : 0);
                                     });
                    // The user's tick of an item's box, and its children shown or hidden.
                    QObject::connect(t, &QTreeWidget::itemChanged, t, [id, fid](QTreeWidgetItem* item, int) {
                        if (dropping_user_actions() || !(item->flags() & Qt::ItemIsUserCheckable)) return;
                        User_Checks_Tree_Item(id, fid, item->data(0, Qt::UserRole).toInt(),
                                              item->checkState(0) == Qt::Checked);
                    });
                    QObject::connect(t, &QTreeWidget::itemExpanded, t, [id, fid](QTreeWidgetItem* item) {
                        if (!dropping_user_actions()) User_Expands_Tree_Item(id, fid, item->data(0, Qt::UserRole).toInt(), true);
                    });
                    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [id, fid](QTreeWidgetItem* item) {
                        if (!dropping_user_actions()) User_Expands_Tree_Item(id, fid, item->data(0, Qt::UserRole).toInt(), false);
                    });
                    add_row(f, t, !f.label.empty());
                    w = t;
                    break;
                }
                case Field_Kind::Progress_Bar: {
                    auto* bar = new QProgressBar;
                    add_row(f, bar, !f.label.empty());
                    w = bar;
                    break;
                }
                case Field_Kind::Picture: {
                    auto* l = new QLabel;
                    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                    if (f.picture_field_width > 0 && f.picture_field_height > 0)
                        l->setFixedSize(f.picture_field_width, f.picture_field_height);
                    else
                        l->setFixedSize(0, 0);
                    add_row(f, l, !f.label.empty());
                    w = l;
                    break;
                }
                case Field_Kind::Gl_Area: {
                    // Its pointer messages carry the dialog that holds it.
                    w = qt_detail::Make_Gl_Area(mid, f.id, f.area_width, f.area_height);
                    add_row(f, w, !f.label.empty());
                    break;
                }
                case Field_Kind::Track_Bar: {
                    auto* slider = new QSlider(Qt::Horizontal);
                    slider->setMinimumWidth(160);
                    // One position at the end of a drag, not every pixel of it.
                    slider->setTracking(false);
                    // The user's move (the program's puts block the signals):
                    // the model takes it, then a Field_Changed.
                    QObject::connect(slider, &QSlider::valueChanged, slider, [id, fid](int v) {
                        if (dropping_user_actions()) return;
                        bool changed = false;
                        if (User_Moves_Track_Bar(id, fid, v, changed).empty() && changed)
                            Post_Message({Message_Kind::Field_Changed, id, fid, fid, 0.0, 0.0});
                    });
                    add_row(f, slider, !f.label.empty());
                    w = slider;
                    break;
                }
                case Field_Kind::Tab: {
                    // The pages were loaded before the dialog: their widgets
                    // become the tabs' contents.
                    auto* tabs = new QTabWidget;
                    for (int page : f.pages) {
                        auto pv = dialogs_.find(page);
                        const Dialog_Model* pm = Loaded_Dialog(page);
                        if (pv == dialogs_.end() || !pm) continue;
                        pv->second.widget->setWindowFlags(Qt::Widget);
                        // A long page scrolls inside its tab.
                        auto* scroll = new Page_Scroll;
                        scroll->setObjectName(object_name("page_", page));
                        scroll->setWidget(pv->second.widget);
                        tabs->addTab(scroll, qs(pm->caption));
                    }
                    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [id, fid, tabs](int index) {
                        if (dropping_user_actions()) return;
                        const Dialog_Model* dm = Loaded_Dialog(id);
                        const Field_Model* fm = dm ? dm->field(fid) : nullptr;
                        if (!fm || index < 0 || index >= static_cast<int>(fm->pages.size())) return;
                        // A page the model refuses shows the model's page again.
                        if (!User_Shows_Tab(id, fid, fm->pages[static_cast<std::size_t>(index)]).empty())
                            show_tabs(*fm, tabs);
                    });
                    add_row(f, tabs, false);
                    w = tabs;
                    break;
                }
                case Field_Kind::Push_Button:
                    // Those of a field's row are made with the row.
                    if (Row_Owner(d, f) == 0) buttons->addWidget(make_button(f));
                    continue;
            }
            w->setObjectName(object_name("field_", f.id));
            mark_field(w, id, f.id);
            view.fields.emplace(f.id, w);
        }
        outer->addLayout(buttons);
        if (placed) place_fields(d, dlg, view);
        dialogs_[d.id] = view;
        show_dialog(d);
        if (!placed && d.parent == 0) side_by_side(body_of(dlg));
    }
    // A placed dialog: the form's layouts taken away and every field put at
    // its place, converted from dialog units by the dialog font's mean
    // character width (a quarter per unit across) and line height (an
    // eighth per unit down). The form's row labels are not shown: a placed
    // dialog's captions are fields of their own.
    // A dialog drawn for a font size of its own (unit_points) is measured
    // and shown in that size. Its units across are widened, all alike so
    // that the dialog keeps its proportions, until every caption (label,
    // check box, radio button, push button) shows its whole text in its
    // place, as far as the screen's room allows.
    static void place_fields(const Dialog_Model& d, Dialog_Widget* dlg, Dialog_View& view) {
        if (d.unit_points > 0) {
            QFont font = dlg->font();
            font.setPointSize(d.unit_points);
            dlg->setFont(font);
        }
        const QFontMetrics fm(dlg->font());
        double across =
            fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0 / 4.0;
        const double down = fm.height() / 8.0;
        double stretch = 1.0;
        for (const auto& f : d.fields) {
            if (f.place.width <= 0 || f.place.height <= 0) continue;
            const int need = caption_width(f, dlg, down);
            if (need > 0) stretch = std::max(stretch, need / (f.place.width * across));
        }
        const double room = client_room(nullptr, true).width() / (std::max(1, d.unit_width) * across);
        across *= std::min(stretch, std::max(1.0, room));
        const auto x_px = [&](int u) { return static_cast<int>(std::lround(u * across)); };
        const auto y_px = [&](int u) { return static_cast<int>(std::lround(u * down)); };
        std::set<QWidget*> fields;
        for (auto& entry : view.fields) fields.insert(entry.second);
        for (QWidget* w : fields) w->setParent(dlg);
        delete dlg->layout();
        // The form's body goes with the row labels left in it.
        delete body_of(dlg);
        for (QWidget* w : fields)
            if (auto* g = qobject_cast<QGroupBox*>(w)) {
                delete g->layout();
                for (QLabel* l : g->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) l->hide();
            }
        for (QLabel* l : dlg->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (!fields.count(l)) l->hide();
        for (const auto& f : d.fields) {
            auto it = view.fields.find(f.id);
            if (it == view.fields.end()) continue;
            QWidget* w = it->second;
            if (f.place.width <= 0 || f.place.height <= 0) {
                w->hide();
                continue;
            }
            if (f.kind == Field_Kind::Grid) {
                // Its place, not the width of all its columns; a grid
                // without headings shows none, as the kit's does.
                auto* t = static_cast<QTableWidget*>(w);
                t->setProperty("kestrel_placed", true);
                t->setMinimumSize(0, 0);
                if (std::all_of(f.columns.begin(), f.columns.end(), [](const Grid_Column& c) { return c.header.empty(); }))
                    t->horizontalHeader()->hide();
            }
            // A text box or tree takes its place too, not the least size a
            // form gives it: the report pane at a dialog's foot would reach
            // past the dialog's (and its window's) edge, with nothing to
            // scroll it into view; its own bars scroll a longer text.
            if (f.kind == Field_Kind::Text_Box || f.kind == Field_Kind::Tree) w->setMinimumSize(0, 0);
            w->setGeometry(x_px(f.place.x), y_px(f.place.y), x_px(f.place.width), y_px(f.place.height));
            // A drawing area that reaches the dialog's right or bottom edge
            // (within a unit or two) grows with the window that holds the
            // dialog, so that the picture fills what the window gives it
            // (a window widened for its tool bars, or by the user).
            if (f.kind == Field_Kind::Gl_Area) {
                const bool right = f.place.x + f.place.width >= d.unit_width - 2;
                const bool bottom = f.place.y + f.place.height >= d.unit_height - 2;
                if (right || bottom) dlg->stretched.push_back({w, w->geometry(), right, bottom});
            }
            w->show();
            // A group box frames the fields over it.
            if (f.kind == Field_Kind::Group_Box) w->lower();
        }
        dlg->placed = QSize(x_px(d.unit_width), y_px(d.unit_height));
        dlg->setMinimumSize(dlg->placed);
        dlg->resize(dlg->placed);
    }
    // The width a placed field's caption takes at the dialog's font (0: a
    // field of no one-line caption; a label whose place holds two lines or
    // more wraps its words).
    static int caption_width(const Field_Model& f, const QWidget* dlg, double unit_down) {
        const QString text = qs(f.text.empty() ? f.label : f.text);
        if (text.trimmed().isEmpty()) return 0;
        switch (f.kind) {
            case Field_Kind::Label:
                if (f.place.height * unit_down >= 2 * QFontMetrics(dlg->font()).height()) return 0;
                return QFontMetrics(dlg->font()).horizontalAdvance(text) + 1;
            case Field_Kind::Check_Box: {
                QCheckBox probe(text);
                probe.setFont(dlg->font());
                return probe.sizeHint().width();
            }
            case Field_Kind::Radio_Button: {
                QRadioButton probe(text);
                probe.setFont(dlg->font());
                return probe.sizeHint().width();
            }
            case Field_Kind::Push_Button: {
                // The text and the button's own frame, not its least width.
                QPushButton probe(text);
                probe.setFont(dlg->font());
                return QFontMetrics(dlg->font()).horizontalAdvance(text) +
                       2 * probe.style()->pixelMetric(QStyle::PM_ButtonMargin) +
                       2 * probe.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            }
            default: return 0;
        }
    }
    void dialog_shown(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        Dialog_Widget* dlg = dialog_widget(d.id);
        if (!dlg) return;
        show_dialog(d);
        if (embedded(d.id)) {
            // Shown where it is, beside the drawing pane.
            dlg->show();
            auto& fields = dialogs_[d.id].fields;
            if (auto it = fields.find(d.focus); it != fields.end()) it->second->setFocus();
            return;
        }
        // Semi-modeless dialogs keep the other windows from the user as
        // modal ones do; the program serves them with its own loop.
        dlg->setWindowModality(d.mode == Dialog_Mode::Modeless ? Qt::NonModal : Qt::ApplicationModal);
        const bool placed_by_program = d.x != Dialog_Default_Position && d.y != Dialog_Default_Position;
        if (placed_by_program) dlg->move(d.x, d.y);
        settle(dlg);
        // Shown the first time at the default position, a dialog is
        // centred over the program's main window (the screen fitting then
        // keeps it in the work area), not over the screen, where it could
        // stand out past a main window narrower than the screen.
        const bool centre = !placed_by_program && !dlg->property("kestrel_shown").toBool();
        dlg->setProperty("kestrel_shown", true);
        dlg->show();
        if (QWidget* root = widget(Root_Window); centre && root && root->isVisible()) {
            QRect frame = dlg->frameGeometry();
            frame.moveCenter(root->frameGeometry().center());
            dlg->move(frame.topLeft());
        }
        dlg->raise();
        dlg->activateWindow();
        auto& fields = dialogs_[d.id].fields;
        if (auto it = fields.find(d.focus); it != fields.end()) it->second->setFocus();
    }
    void dialog_selected(const Dialog_Model&) override {}
    void dialog_titled(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        if (Dialog_Widget* dlg = dialog_widget(d.id)) dlg->setWindowTitle(qs(d.caption));
    }
    void dialog_sized(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        Dialog_Widget* dlg = dialog_widget(d.id);
        if (!dlg) return;
        settle(dlg);
        const QSize hint = dlg->sizeHint();
        dlg->resize(d.width > 0 ? d.width : hint.width(), d.height > 0 ? d.height : hint.height());
    }
    void field_called(const Dialog_Model& d, int, const Field_Model* f, Field_Call) override {
        const Program_Acts acts(program_acts_);
        if (!f) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        auto w = it->second.fields.find(f->id);
        if (w == it->second.fields.end()) return;
        show_field(*f, w->second);
        // A tree cleared (WDialogClearField) is mirrored afresh.
        if (f->kind == Field_Kind::Tree)
            show_tree(*f, static_cast<QTreeWidget*>(w->second), it->second.tree_items[f->id]);
    }
    void grid_called(const Dialog_Model& d, int, const Field_Model* f, Grid_Call call, int column, int row) override {
        const Program_Acts acts(program_acts_);
        if (!f) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        auto w = it->second.fields.find(f->id);
        if (w == it->second.fields.end()) return;
        auto* t = static_cast<QTableWidget*>(w->second);
        const QSignalBlocker block(t);
        switch (call) {
            case Grid_Call::Rows: show_grid(*f, t); break;
            case Grid_Call::Put_Column_Real:
                for (int r = 1; r <= f->rows; ++r) show_cell(*f, t, column, r);
                break;
            case Grid_Call::Put_String:
            case Grid_Call::Put_Integer:
            case Grid_Call::Put_Real:
            case Grid_Call::Put_Check_Box:
            case Grid_Call::Put_Option:
            case Grid_Call::Colour_Cell:
            case Grid_Call::Clear_Cell:
            case Grid_Call::State_Cell: show_cell(*f, t, column, row); break;
            case Grid_Call::Delete_Rows:
                // Qt's rows go with their items and cell widgets; the rest move up.
                for (int k = 0; k < column; ++k) t->removeRow(row - 1);
                show_grid(*f, t);
                break;
            case Grid_Call::Columns:
                // A new column template: the old items and option boxes go with it.
                t->clearContents();
                show_grid(*f, t);
                break;
            case Grid_Call::Label_Row:
            case Grid_Call::Label_Column:
            case Grid_Call::Put_Menu: show_grid(*f, t); break;
            case Grid_Call::State: show_field(*f, t); break;
            default: break;  // the gets change nothing
        }
        // Other columns or row labels of a shown dialog: it widens for them
        // at once (a grid scrolls sideways only beyond Grid_Max_Width).
        if ((call == Grid_Call::Columns || call == Grid_Call::Label_Row || call == Grid_Call::Rows) && t->isVisible())
            settle(t->window());
    }
    void tree_called(const Dialog_Model& d, int, const Field_Model* f, Tree_Call call, int item, int relative,
                     Tree_Relation relation) override {
        const Program_Acts acts(program_acts_);
        if (!f) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        auto w = it->second.fields.find(f->id);
        if (w == it->second.fields.end()) return;
        auto* t = static_cast<QTreeWidget*>(w->second);
        auto& items = it->second.tree_items[f->id];
        const QSignalBlocker block(t);
        switch (call) {
            case Tree_Call::Clear:
                t->clear();
                items.clear();
                break;
            case Tree_Call::Insert: {
                const auto model = std::find_if(f->tree.begin(), f->tree.end(),
                                                [item](const Tree_Item& x) { return x.id == item; });
                if (model == f->tree.end()) break;
                auto* q = new QTreeWidgetItem;
                q->setText(0, qs(model->text));
                q->setData(0, Qt::UserRole, item);
                QTreeWidgetItem* parent = nullptr;
                if (auto p = items.find(model->parent); p != items.end()) parent = p->second;
                auto r = items.find(relative);
                if (relation == Tree_Relation::Sibling && r != items.end()) {
                    // Right after the relative among its parent's items.
                    if (parent) parent->insertChild(parent->indexOfChild(r->second) + 1, q);
                    else t->insertTopLevelItem(t->indexOfTopLevelItem(r->second) + 1, q);
                } else if (parent) {
                    parent->addChild(q);
                } else {
                    t->addTopLevelItem(q);
                }
                if (parent) parent->setExpanded(true);
                items[item] = q;
                break;
            }
            case Tree_Call::Select: {
                auto sel = items.find(item);
                t->setCurrentItem(sel == items.end() ? nullptr : sel->second);
                break;
            }
            case Tree_Call::Set_String:
            case Tree_Call::Set_State: {
                auto q = items.find(item);
                const auto model = std::find_if(f->tree.begin(), f->tree.end(),
                                                [item](const Tree_Item& x) { return x.id == item; });
                if (q == items.end() || model == f->tree.end()) break;
                q->second->setText(0, qs(model->text));
                if (model->checkable) {
                    q->second->setFlags(q->second->flags() | Qt::ItemIsUserCheckable);
                    q->second->setCheckState(0, model->checked ? Qt::Checked : Qt::Unchecked);
                }
                q->second->setExpanded(model->expanded);
                break;
            }
            case Tree_Call::Get_Selected:
            case Tree_Call::Get_State: break;
        }
    }
    void tab_called(const Dialog_Model& d, int, const Field_Model* f, Tab_Call call, int) override {
        const Program_Acts acts(program_acts_);
        if (!f || call == Tab_Call::Get_Tab) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        if (auto w = it->second.fields.find(f->id); w != it->second.fields.end())
            show_tabs(*f, static_cast<QTabWidget*>(w->second));
    }
    void picture_put(const Dialog_Model& d, int, const Field_Model* f, int) override {
        const Program_Acts acts(program_acts_);
        if (!f) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        if (auto w = it->second.fields.find(f->id); w != it->second.fields.end()) show_field(*f, w->second);
    }
    void field_coloured(const Dialog_Model& d, int, const Field_Model* f, Colour) override {
        const Program_Acts acts(program_acts_);
        if (!f) return;
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        if (auto w = it->second.fields.find(f->id); w != it->second.fields.end()) show_field(*f, w->second);
    }
    // QColorDialog, modal; an invalid colour is its cancel.
    std::optional<Colour> select_colour(Colour start, std::string_view title) override {
        const QColor chosen = QColorDialog::getColor(QColor(start.red, start.green, start.blue), QApplication::activeWindow(),
                                                     title.empty() ? QString() : qs(title));
        if (!chosen.isValid()) return std::nullopt;
        Colour c;
        c.red = static_cast<std::uint8_t>(chosen.red());
        c.green = static_cast<std::uint8_t>(chosen.green());
        c.blue = static_cast<std::uint8_t>(chosen.blue());
        return c;
    }
    // QImage reads the file; its pixels become the cells, the bottom row first.
    bool image_file_read(const std::string& path, int& width, int& height, std::vector<std::uint32_t>& cells,
                         std::string& why) override {
        QImage image(QString::fromStdString(path));
        if (image.isNull()) {
            why = "it is no image file this program reads";
            return false;
        }
        image = image.convertToFormat(QImage::Format_RGB32);
        width = image.width();
        height = image.height();
        cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int r = 0; r < height; ++r) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(height - 1 - r));
            for (int c = 0; c < width; ++c)
                cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] =
                    static_cast<std::uint32_t>(qRed(line[c])) | (static_cast<std::uint32_t>(qGreen(line[c])) << 8) |
                    (static_cast<std::uint32_t>(qBlue(line[c])) << 16);
        }
        return true;
    }
    // QPrintDialog, modal, on the printer the system's print jobs use.
    bool printer_options(bool) override {
        QPrintDialog dialog(&qt_detail::System_Printer(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
    void wait_for_dialog(const Dialog_Model&) override { wait_for_messages(); }
    void dialog_closed(const Dialog_Model& d, int) override { dialog_hidden(d); }
    void dialog_hidden(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        if (Dialog_Widget* dlg = dialog_widget(d.id); dlg && !embedded(d.id)) dlg->hide();
    }
    void dialog_unloaded(const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        // In a panel: the panel stays, empty (its scroll area lets go of
        // the widget as it is deleted).
        for (auto& [window, p] : panels_)
            if (p.dialog == d.id) p.dialog = 0;
        for (auto& [window, c] : clients_)
            if (c.dialog == d.id) c.dialog = 0;
        delete it->second.widget;
        dialogs_.erase(it);
    }
    void help_file(std::string_view) override {}

    // Timers: one QTimer per running timer; each timeout asks the layer to
    // queue the expiry (at most one waits). While IOsCommand waits for a
    // program the pump queues nothing: the first period after the wait does.
    void timer_set(int timer, int interval_ms, bool start, bool applied) override {
        if (!applied) return;
        auto it = timers_.find(timer);
        if (!start) {
            if (it != timers_.end()) {
                delete it->second;
                timers_.erase(it);
            }
            return;
        }
        QTimer* t = it != timers_.end() ? it->second : nullptr;
        if (!t) {
            t = new QTimer;
            QObject::connect(t, &QTimer::timeout, t, [timer] {
                if (!dropping_user_actions()) Timer_Expired(timer);
            });
            timers_[timer] = t;
        }
        t->start(interval_ms);
    }

    void message_enabled(Message_Kind kind, bool on) override {
        if (kind == Message_Kind::Mouse_Move) graphics_.track_pointer(on);
    }
    void cursor_shape_set(Cursor_Shape shape) override {
        if (QWidget* w = widget(Root_Window)) w->setCursor(qt_cursor(shape));
    }

private:
    static Qt::CursorShape qt_cursor(Cursor_Shape shape) {
        switch (shape) {
            case Cursor_Shape::Arrow: return Qt::ArrowCursor;
            case Cursor_Shape::Cross_Hair: return Qt::CrossCursor;
            case Cursor_Shape::Wait: return Qt::WaitCursor;
            case Cursor_Shape::I_Beam: return Qt::IBeamCursor;
            case Cursor_Shape::Size_All: return Qt::SizeAllCursor;
            case Cursor_Shape::Size_Horizontal: return Qt::SizeHorCursor;
            case Cursor_Shape::Size_Vertical: return Qt::SizeVerCursor;
            case Cursor_Shape::Pointing_Hand: return Qt::PointingHandCursor;
            case Cursor_Shape::Open_Hand: return Qt::OpenHandCursor;
            case Cursor_Shape::Closed_Hand: return Qt::ClosedHandCursor;
        }
        return Qt::ArrowCursor;
    }

    // The icon of a tool button: its bitmap file when it reads as an image,
    // else a generated 16 x 16 one with the id's last three digits.
    // The buttons of a tool bar resource on bar, each handed to connect
    // with its command id: a labelled button without a bitmap shows its
    // label, the others their bitmap or the generated icon; toggle buttons
    // are checkable.
    template <class Connect>
    static void fill_tool_bar(QToolBar* bar, const Tool_Bar_Resource& res, Connect connect, std::size_t from = 0,
                              std::size_t to = std::numeric_limits<std::size_t>::max()) {
        bar->setMovable(false);
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (std::size_t i = from; i < std::min(to, res.buttons.size()); ++i) {
            const Tool_Bar_Button& b = res.buttons[i];
            if (b.separator) {
                bar->addSeparator();
                continue;
            }
            QAction* a = bar->addAction(qs(b.label));
            a->setObjectName(object_name("command_", b.id));
            a->setToolTip(qs(b.tooltip.empty() ? b.label : b.tooltip));
            a->setCheckable(b.toggle);
            if (!b.bitmap.empty() || b.label.empty()) {
                a->setIcon(button_icon(b));
                if (auto* tb = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
            connect(a, b.id);
        }
    }
    static QIcon button_icon(const Tool_Bar_Button& b) {
        if (!b.bitmap.empty()) {
            QPixmap p(qs(b.bitmap));
            if (!p.isNull()) return QIcon(p.scaled(16, 16));
        }
        QPixmap p(16, 16);
        p.fill(QColor(224, 224, 224));
        QPainter painter(&p);
        painter.setPen(QColor(64, 64, 64));
        painter.drawRect(0, 0, 15, 15);
        QFont f = painter.font();
        f.setPixelSize(7);
        painter.setFont(f);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(b.id % 1000));
        return QIcon(p);
    }

    // A window's tool bar of a resource's buttons, wrapped into rows the
    // screen can show (qt_detail::fill_wrapped_tool_bar).
    template <class Connect>
    static void fill_wrapped_tool_bar(QMainWindow* main, QToolBar* bar, const Tool_Bar_Resource& res,
                                      Connect connect) {
        qt_detail::fill_wrapped_tool_bar(
            main, bar, res.buttons.size(),
            [&](QToolBar* row, std::size_t from, std::size_t to) { fill_tool_bar(row, res, [](QAction*, int) {}, from, to); },
            [&](QToolBar* row, std::size_t from, std::size_t to) { fill_tool_bar(row, res, connect, from, to); });
    }

    // The root window's tool bars, rebuilt in slot order (each slot its own
    // row: slot 1 "tool_bar" on top, the others "tool_bar_<slot>" below).
    void build_tool_bars() {
        auto* main = qobject_cast<QMainWindow*>(widget(Root_Window));
        if (!main) return;
        drop_actions(tool_actions_);
        for (QToolBar* old : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            main->removeToolBar(old);
            delete old;
        }
        bool first = true;
        for (const auto& [slot, res] : slot_bars_) {
            if (!first) main->addToolBarBreak();
            first = false;
            auto* bar = main->addToolBar(QStringLiteral("Tools %1").arg(slot));
            bar->setObjectName(slot == Tool_Bar_Top ? QStringLiteral("tool_bar") : QStringLiteral("tool_bar_%1").arg(slot));
            fill_wrapped_tool_bar(main, bar, res, [&](QAction* a, int id) {
                // The model holds the checked state: a click on a toggle
                // button asks for the command, the program sets the state.
                QObject::connect(a, &QAction::triggered, a, [this, id] { refresh_command(id); });
                connect_command(a, id, true);
                tool_actions_.emplace(id, a);
            });
        }
        refresh_commands();
    }

    void show_dialog(const Dialog_Model& d) {
        auto it = dialogs_.find(d.id);
        if (it == dialogs_.end()) return;
        for (const auto& f : d.fields)
            if (auto w = it->second.fields.find(f.id); w != it->second.fields.end()) {
                show_field(f, w->second);
                if (f.kind == Field_Kind::Tree)
                    show_tree(f, static_cast<QTreeWidget*>(w->second), it->second.tree_items[f.id]);
            }
    }

    // A triggered action enters the FIFO only when the model lets the user
    // enter it (a disabled action cannot be triggered by the user anyway).
    static void connect_command(QAction* a, int id, bool from_tool_bar) {
        QObject::connect(a, &QAction::triggered, a, [id, from_tool_bar] {
            if (Refused_Menu_Command(id, from_tool_bar).empty()) post(Message_Kind::Menu, Root_Window, id);
        });
    }

    // A menu item's shortcut key (Qt's portable key text) and the status tip
    // the main window's status bar shows while the pointer is over it.
    static void set_key_and_tip(QAction* a, const Menu_Item& item) {
        if (!item.accelerator.empty()) a->setShortcut(QKeySequence(qs(item.accelerator), QKeySequence::PortableText));
        if (!item.status.empty()) a->setStatusTip(qs(item.status));
    }

    void add_menu_items(QMenuBar* bar, QMenu* menu, const std::vector<Menu_Item>& items) {
        for (const auto& item : items) {
            if (item.separator) {
                if (menu) menu->addSeparator();
                else bar->addSeparator();
                continue;
            }
            if (!item.children.empty()) {
                QMenu* sub = menu ? menu->addMenu(qs(item.text)) : bar->addMenu(qs(item.text));
                sub->setObjectName(object_name("popup_", item.id));
                sub->menuAction()->setObjectName(object_name("command_", item.id));
                menu_actions_.emplace(item.id, sub->menuAction());
                set_key_and_tip(sub->menuAction(), item);
                add_menu_items(bar, sub, item.children);
                continue;
            }
            QAction* a = menu ? menu->addAction(qs(item.text)) : bar->addAction(qs(item.text));
            a->setObjectName(object_name("command_", item.id));
            set_key_and_tip(a, item);
            connect_command(a, item.id, false);
            menu_actions_.emplace(item.id, a);
        }
    }

    static void drop_actions(std::multimap<int, QAction*>& actions) { actions.clear(); }

    void refresh_command(int id) {
        const bool enabled = Menu_Item_Enabled(id), checked = Menu_Item_Checked(id);
        auto [b, e] = menu_actions_.equal_range(id);
        for (auto it = b; it != e; ++it) {
            QAction* a = it->second;
            a->setEnabled(enabled);
            if (!a->menu()) {
                a->setCheckable(checked || a->isCheckable());
                a->setChecked(checked);
            }
            a->setText(qs(Menu_Item_Text(id)));
        }
        auto [tb, te] = tool_actions_.equal_range(id);
        for (auto it = tb; it != te; ++it) {
            QAction* a = it->second;
            a->setEnabled(enabled);
            a->setCheckable(checked || a->isCheckable());
            a->setChecked(checked);
        }
    }
    void refresh_commands() {
        for (const auto& [id, a] : menu_actions_) refresh_command(id);
        for (const auto& [id, a] : tool_actions_) refresh_command(id);
    }

    // ---- Child windows with their own tool bar and status bar ----
    // A QMainWindow child (so that a canvas can take its central widget),
    // its tool bar "tool_bar" inside it, its status bar of fixed-width
    // QLabel parts "status_<n>" (the last, -1, stretched).
    void open_child_with_bars(const Window_Model& w) {
        auto* main = new QMainWindow(widget(Root_Window), Qt::Window);
        main->setObjectName(object_name("window_", w.id));
        main->setWindowTitle(qs(w.title));
        if (w.width > 0 && w.height > 0) main->resize(w.width, w.height);
        if (w.width > 0) main->setProperty(qt_detail::Asked_Width_Property, true);
        if (w.x >= 0 && w.y >= 0) main->move(w.x, w.y);
        main->installEventFilter(new Close_Filter(w.id, main));
        if (const Menu_Resource* m = w.child_menu ? Registered_Menu(w.child_menu) : nullptr)
            add_child_menu_items(w.id, main->menuBar(), nullptr, m->items);
        build_child_tool_bar(main, w.id, w.child_tool_bar ? Registered_Tool_Bar(w.child_tool_bar) : nullptr);
        if (w.child_status_bar) main->statusBar()->setSizeGripEnabled(false);
        main->show();
        if (w.x < 0 || w.y < 0) place_clear_of_others(main);
        windows_[w.id] = Window{};
        windows_[w.id].widget = main;
    }
    // A child's tool bar "tool_bar", in place of the one it has (res
    // nullptr: none): its buttons enter Menu messages of the child; toggle
    // buttons show their commands' checked state, which the model holds (a
    // click asks for the command, the program sets the state).
    void build_child_tool_bar(QMainWindow* main, int window, const Tool_Bar_Resource* res) {
        child_actions_.erase(window);
        for (QToolBar* old : main->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (old->objectName() != QStringLiteral("tool_bar") &&
                !old->objectName().startsWith(QStringLiteral("tool_bar_row_")))
                continue;
            main->removeToolBar(old);
            delete old;
        }
        if (!res) return;
        auto* bar = main->addToolBar(QStringLiteral("Tools"));
        bar->setObjectName(QStringLiteral("tool_bar"));
        fill_wrapped_tool_bar(main, bar, *res, [&](QAction* a, int id) {
            QObject::connect(a, &QAction::triggered, a, [this, id] { refresh_child_command(id); });
            QObject::connect(a, &QAction::triggered, a, [window, id] {
                if (Refused_Child_Tool_Command(window, id).empty()) post(Message_Kind::Menu, window, id);
            });
            child_actions_[window].emplace(id, a);
        });
        for (const auto& [id, a] : child_actions_[window]) refresh_child_action(window, id, a);
    }
    static void refresh_child_action(int window, int id, QAction* a) {
        a->setEnabled(Refused_Child_Tool_Command(window, id).empty());
        const bool checked = Menu_Item_Checked(id);
        a->setCheckable(checked || a->isCheckable());
        a->setChecked(checked);
    }
    void child_tool_bar_attached(int window, int, const Window_Model* w) override {
        auto* main = w ? qobject_cast<QMainWindow*>(widget(window)) : nullptr;
        if (main) build_child_tool_bar(main, window, w->child_tool_bar ? Registered_Tool_Bar(w->child_tool_bar) : nullptr);
    }
    // A child's own menu bar: its commands enter Menu messages of the child.
    void add_child_menu_items(int window, QMenuBar* bar, QMenu* menu, const std::vector<Menu_Item>& items) {
        for (const auto& item : items) {
            if (item.separator) {
                if (menu) menu->addSeparator();
                else bar->addSeparator();
                continue;
            }
            if (!item.children.empty()) {
                QMenu* sub = menu ? menu->addMenu(qs(item.text)) : bar->addMenu(qs(item.text));
                sub->setObjectName(object_name("popup_", item.id));
                sub->menuAction()->setObjectName(object_name("command_", item.id));
                child_menu_actions_[window].emplace(item.id, sub->menuAction());
                sub->menuAction()->setEnabled(Menu_Item_Enabled(item.id));
                set_key_and_tip(sub->menuAction(), item);
                add_child_menu_items(window, bar, sub, item.children);
                continue;
            }
            QAction* a = menu ? menu->addAction(qs(item.text)) : bar->addAction(qs(item.text));
            a->setObjectName(object_name("command_", item.id));
            set_key_and_tip(a, item);
            QObject::connect(a, &QAction::triggered, a, [window, id = item.id] {
                if (Refused_Child_Menu_Command(window, id).empty()) post(Message_Kind::Menu, window, id);
            });
            a->setEnabled(Menu_Item_Enabled(item.id));
            child_menu_actions_[window].emplace(item.id, a);
        }
    }
    void refresh_child_command(int id) {
        for (auto& [window, actions] : child_actions_) {
            auto [b, e] = actions.equal_range(id);
            for (auto it = b; it != e; ++it) refresh_child_action(window, id, it->second);
        }
        for (auto& [window, actions] : child_menu_actions_) {
            auto [b, e] = actions.equal_range(id);
            for (auto it = b; it != e; ++it) it->second->setEnabled(Menu_Item_Enabled(id));
        }
    }
    void forget_child_bars(int window) {
        child_actions_.erase(window);
        child_menu_actions_.erase(window);
        child_status_.erase(window);
    }
    void child_status_laid_out(const Window_Model& w) {
        auto* main = qobject_cast<QMainWindow*>(widget(w.id));
        if (!main || !w.child_status_bar) return;
        auto& labels = child_status_[w.id];
        for (QLabel* l : labels) delete l;
        labels.clear();
        QStatusBar* bar = main->statusBar();
        for (std::size_t i = 0; i < w.status.size(); ++i) {
            auto* label = new QLabel(bar);
            label->setObjectName(object_name("status_", static_cast<int>(i) + 1));
            label->setMinimumWidth(1);
            const int px = w.status[i].width;
            if (px > 0) {
                label->setFixedWidth(px);
                bar->addWidget(label, 0);
            } else {
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                bar->addWidget(label, 1);
            }
            labels.push_back(label);
        }
    }
    void child_status_written(const Window_Model& w, int part) {
        auto it = child_status_.find(w.id);
        if (it == child_status_.end() || part < 1 || part > static_cast<int>(it->second.size())) return;
        QLabel* label = it->second[static_cast<std::size_t>(part - 1)];
        label->setText(qs(w.status[static_cast<std::size_t>(part - 1)].text));
        // A part of fixed width keeps it; the stretched one takes its text's room.
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) room_for_text(label);
    }
    std::map<int, std::multimap<int, QAction*>> child_actions_;  // by window, then command
    std::map<int, std::multimap<int, QAction*>> child_menu_actions_;  // a child's menu bar, likewise
    std::map<int, std::vector<QLabel*>> child_status_;

    // Graphics: panes of the root window, bitmaps, primitives (qt_graphics).
    void pane_opened(Gr_Surface& pane) override {
        const Program_Acts acts(program_acts_);
        auto it = windows_.find(pane.window);
        auto* main = it == windows_.end() ? nullptr : qobject_cast<QMainWindow*>(it->second.widget);
        if (!main) {
            pane.width = 640;
            pane.height = 256;
            return;
        }
        release_panel(pane.window);  // a client dialog leaves the area first
        graphics_.open_pane(main, it->second.editor, pane);
    }
    void canvas_opened(Gr_Surface& pane) override {
        const Program_Acts acts(program_acts_);
        auto it = windows_.find(pane.window);
        auto* main = it == windows_.end() ? nullptr : qobject_cast<QMainWindow*>(it->second.widget);
        if (!main) {
            pane.width = 640;
            pane.height = 512;
            return;
        }
        // The canvas takes the editor's place: the editor widget goes.
        it->second.editor = nullptr;
        release_panel(pane.window);
        graphics_.open_canvas(main, pane);
    }
    // A window split for a dialog: the dialog's own widget (as dialog_loaded
    // built it) in a scroll area at the left, as wide as the dialog needs,
    // and a canvas taking the rest. Without the window or the dialog's
    // widget, the layer's fallback: a canvas and the dialog on its own.
    void dialog_split_opened(Gr_Surface& pane, const Dialog_Model& d) override {
        const Program_Acts acts(program_acts_);
        auto it = windows_.find(pane.window);
        auto* main = it == windows_.end() ? nullptr : qobject_cast<QMainWindow*>(it->second.widget);
        Dialog_Widget* dlg = dialog_widget(d.id);
        if (!main || !dlg) {
            Backend::dialog_split_opened(pane, d);
            return;
        }
        it->second.editor = nullptr;  // the splitter takes the editor's place
        release_dialog(d.id);         // out of another window's area or panel
        release_panel(pane.window);
        show_dialog(d);
        dlg->hide();
        dlg->setWindowModality(Qt::NonModal);
        dlg->setWindowFlags(Qt::Widget);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(object_name("panel_", d.panel));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(dlg);
        dlg->show();
        // Room for the dialog and for the scroll bar it gets when it is
        // taller than the window.
        scroll->setMinimumWidth(dlg->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() +
                                2 * scroll->frameWidth());
        graphics_.open_beside(main, scroll, pane);
        panels_[pane.window] = {d.id, scroll};
        auto& fields = dialogs_[d.id].fields;
        if (auto f = fields.find(d.focus); f != fields.end()) f->second->setFocus();
    }
    // A focus move of the user: out of a String, Real, Integer or Text_Box
    // field of a dialog that reports them, into another widget of the same
    // window (a field of that dialog or of its pages, else 0). A move to no
    // widget or into another window is the window's activation, no move:
    // the field keeps the focus there and it comes back with the window.
    void focus_moved(QWidget* old, QWidget* now) {
        if (!old || !now || program_acts_ > 0 || dropping_user_actions()) return;
        if (old->window() != now->window()) return;
        const Focus_Field left = field_of(old);
        if (left.dialog == 0 || !reports_focus(left.dialog)) return;
        const Dialog_Model* d = Loaded_Dialog(left.dialog);
        const Field_Model* f = d ? d->field(left.field) : nullptr;
        if (!f || (f->kind != Field_Kind::String && f->kind != Field_Kind::Real && f->kind != Field_Kind::Integer &&
                   f->kind != Field_Kind::Text_Box))
            return;
        const int window = d->parent != 0 ? d->parent : d->id;
        const Focus_Field to = field_of(now);
        int entered = 0;
        if (const Dialog_Model* e = to.dialog != 0 ? Loaded_Dialog(to.dialog) : nullptr)
            if ((e->parent != 0 ? e->parent : e->id) == window) entered = to.field;
        if (entered == left.field) return;  // within the field (a spin box's own line)
        int message_window = window;
        bool report = false;
        if (!User_Moves_Focus(left.dialog, left.field, entered, message_window, report).empty() || !report) return;
        Post_Message({Message_Kind::Field_Changed, message_window, left.field, entered, 0.0, 0.0});
    }
    std::unique_ptr<QObject> focus_watch_;
    std::unique_ptr<Screen_Fitter> fitter_;
    int program_acts_ = 0;

    // A dialog filling a window's client area: its widget in a scroll area
    // whose size hint is the whole dialog's, so that the window's own hint
    // (bars and all) shows all of it.
    // Once the window has laid out its bars, and whenever the dialog's or
    // the window's layout changes (a grid given its columns, a status bar
    // added), the window is made to show the whole dialog when the screen's
    // room allows: widened and heightened, never narrowed; a dialog taller
    // than the room scrolls up and down only, the window widened by the bar.
    class Client_Area final : public QScrollArea {
    public:
        QSize sizeHint() const override {
            const QWidget* w = widget();
            if (!w) return QScrollArea::sizeHint();
            return w->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
        }
        void refit_later() {
            if (pending_) return;
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                refit();
            });
        }
        void refit() {
            auto* main = qobject_cast<QMainWindow*>(window());
            if (!main || !widget() || main->centralWidget() != this) return;
            if (QLayout* l = main->layout()) l->activate();
            QSize want = sizeHint() + (main->size() - size());
            want = want.expandedTo(main->size());
            const QSize room = client_room(main, false);
            if (want.height() > room.height()) want.rwidth() += verticalScrollBar()->sizeHint().width();
            want = want.boundedTo(room).expandedTo(main->minimumSize());
            if (want != main->size()) main->resize(want);
        }

    protected:
        bool eventFilter(QObject* o, QEvent* e) override {
            if ((o == widget() || o == window()) && e->type() == QEvent::LayoutRequest) refit_later();
            return QScrollArea::eventFilter(o, e);
        }

    private:
        bool pending_ = false;
    };
    void dialog_client_set(int window, int dialog, const Dialog_Model* d) override {
        const Program_Acts acts(program_acts_);
        if (!d) return;
        auto it = windows_.find(window);
        auto* main = it == windows_.end() ? nullptr : qobject_cast<QMainWindow*>(it->second.widget);
        Dialog_Widget* dlg = dialog_widget(dialog);
        if (!main || !dlg) {
            Backend::dialog_client_set(window, dialog, d);
            return;
        }
        release_dialog(dialog);  // out of another window's area or panel
        release_panel(window);   // what this window's area held
        it->second.editor = nullptr;  // deleted with the central widget
        graphics_.forget_window(main);
        show_dialog(*d);
        dlg->hide();
        dlg->setWindowModality(Qt::NonModal);
        dlg->setWindowFlags(Qt::Widget);
        auto* scroll = new Client_Area;
        scroll->setObjectName(object_name("client_", window));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(dlg);
        dlg->show();
        main->setCentralWidget(scroll);  // deletes an editor, canvas or split it had
        clients_[window] = {dialog, scroll};
        // The window shows the whole dialog below its bars when the screen
        // has room: widened and heightened, never narrowed. (The main
        // window's own size hint is not settled before it lays out again:
        // the bars are added up here.)
        QSize want = scroll->sizeHint();
        if (QWidget* menu = main->menuWidget()) want.rheight() += menu->sizeHint().height();
        for (QToolBar* bar : main->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            // (a bar added after the window showed is not shown until the window lays out again)
            if (main->toolBarArea(bar) == Qt::TopToolBarArea) want.rheight() += bar->sizeHint().height();
        if (auto* status = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
            want.rheight() += status->sizeHint().height();
        want = want.expandedTo(main->size());
        // A dialog taller than the room scrolls up and down only: the window
        // is widened by the bar that scrolls it.
        const QSize room = client_room(main, false);
        if (want.height() > room.height()) want.rwidth() += scroll->verticalScrollBar()->sizeHint().width();
        want = want.boundedTo(room);
        if (want != main->size()) main->resize(want);
        dlg->installEventFilter(scroll);
        main->installEventFilter(scroll);
        scroll->refit_later();
        auto& fields = dialogs_[dialog].fields;
        if (auto f = fields.find(d->focus); f != fields.end()) f->second->setFocus();
    }
    std::map<int, Panel_Or_Client> clients_;  // by window
    bool in_client(int dialog) const {
        const Dialog_Widget* dlg = dialog_widget(dialog);
        for (const auto& [window, c] : clients_)
            if (dlg && c.dialog == dialog && c.scroll && c.scroll->widget() == dlg) return true;
        return false;
    }
    // Takes a window's client dialog out of it before the area goes: the
    // dialog stays loaded as a hidden dialog of its own.
    void release_client(int window) {
        auto it = clients_.find(window);
        if (it == clients_.end()) return;
        const Panel_Or_Client c = it->second;
        clients_.erase(it);
        let_go(c);
    }
    void let_go(const Panel_Or_Client& p) {
        Dialog_Widget* dlg = p.dialog != 0 ? dialog_widget(p.dialog) : nullptr;
        if (!dlg || !p.scroll || p.scroll->widget() != dlg) return;
        dlg->hide();
        p.scroll->takeWidget();
        dlg->setParent(nullptr, Qt::Dialog);
    }
    // Takes a dialog out of any panel or client area that holds it.
    void release_dialog(int dialog) {
        for (auto it = panels_.begin(); it != panels_.end();)
            if (it->second.dialog == dialog) {
                const Panel_Or_Client p = it->second;
                it = panels_.erase(it);
                let_go(p);
            } else {
                ++it;
            }
        for (auto it = clients_.begin(); it != clients_.end();)
            if (it->second.dialog == dialog) {
                const Panel_Or_Client p = it->second;
                it = clients_.erase(it);
                let_go(p);
            } else {
                ++it;
            }
    }

    // The panel of a split window, with the dialog it holds (0: unloaded).
    std::map<int, Panel_Or_Client> panels_;  // by window
    bool embedded(int dialog) const { return in_panel(dialog) || in_client(dialog); }
    bool in_panel(int dialog) const {
        const Dialog_Widget* dlg = dialog_widget(dialog);
        for (const auto& [window, p] : panels_)
            if (dlg && p.dialog == dialog && p.scroll && p.scroll->widget() == dlg) return true;
        return false;
    }
    // Takes a window's panel dialog out of it before the panel goes (the
    // window closed, its central area given to another widget): the dialog
    // stays loaded as a hidden dialog of its own, which WDialogShow shows.
    // The window's client dialog (Window_Dialog_Client) goes the same way.
    void release_panel(int window) {
        release_client(window);
        auto it = panels_.find(window);
        if (it == panels_.end()) return;
        const Panel_Or_Client p = it->second;
        panels_.erase(it);
        let_go(p);
    }

    // 3-D views: a QOpenGLWidget as the window's central widget.
    void gl_opened(int gl, int window, int& width, int& height) override {
        const Program_Acts acts(program_acts_);
        auto it = windows_.find(window);
        auto* main = it == windows_.end() ? nullptr : qobject_cast<QMainWindow*>(it->second.widget);
        if (main) {
            it->second.editor = nullptr;  // the view takes the editor's place
            release_panel(window);
        }
        gl_views_.open(gl, window, main, width, height);
    }
    void gl_closed(int gl) override {
        gl_views_.close(gl);
        gl_areas_.close(gl);
    }
    // Drawing areas of dialogs: the field's widget becomes the view.
    bool gl_context_available(std::string& why) override {
        const Program_Acts acts(program_acts_);
        return qt_detail::Gl_Context_Check(why);
    }
    void gl_field_opened(int gl, int dialog, int field, int& width, int& height) override {
        // The field of the dialog, or of one of its tab pages.
        QWidget* w = nullptr;
        for (auto& [id, view] : dialogs_) {
            const Dialog_Model* d = Loaded_Dialog(id);
            auto it = view.fields.find(field);
            if (d && (id == dialog || d->parent == dialog) && it != view.fields.end()) w = it->second;
        }
        gl_areas_.open(gl, w, width, height);
    }
    void gl_frame_ended(int gl, const Gl_Frame& frame) override {
        // A window's view that draws frames: a drawing area takes its place
        // (its pointer messages carry the window, field 0).
        if (!gl_areas_.has(gl)) {
            QWidget* area = qt_detail::Make_Gl_Area(Gl_Window(gl), 0, 1, 1);
            area->setMinimumSize(1, 1);
            if (gl_views_.replace(gl, area)) {
                gl_areas_.open_window_view(gl, area);
            } else {
                delete area;
            }
        }
        gl_areas_.frame(gl, frame);
    }
    bool gl_frame_saved(int gl, std::string_view path, std::string& why) override {
        return gl_areas_.save(gl, std::string(path), why);
    }
    void gl_drawn(int gl, const Gl_Scene& scene) override { gl_views_.drawn(gl, scene); }
    bool gl_saved(int gl, std::string_view path, std::string& why) override {
        return gl_views_.save(gl, std::string(path), why);
    }
    void bitmap_created(const Gr_Surface& b) override { graphics_.bitmap_created(b); }
    void bitmap_destroyed(const Gr_Surface& b) override { graphics_.bitmap_destroyed(b); }
    void primitive_drawn(const Gr_Surface& s, const Gr_Primitive& p) override { graphics_.draw(s, p); }
    bool surface_saved(const Gr_Surface& s, std::string_view path, std::string& why) override {
        return graphics_.save(s, std::string(path), why);
    }
    // Hard copies: SVG, PNG, BMP and the printer (qt_hardcopy.cpp).
    bool hardcopy_rendered(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                           std::string_view path, std::string& why) override {
        return qt_detail::Render_Hardcopy(page, list, format, std::string(path), why);
    }

    struct Window {
        QWidget* widget = nullptr;
        QPlainTextEdit* editor = nullptr;
        // The file an editable editor saves to (empty: asked at the first
        // save), and how it was stored: CR LF line ends, UTF-8 or Latin-1.
        std::string edit_file;
        bool crlf = false;
        bool utf8 = true;
    };
    // Before an editor's text is dropped (its window closed, another file
    // opened in it): when the user changed it since it was opened or saved,
    // asks whether to save it, so that typed text is not lost unasked.
    void offer_save(int id) {
        auto it = windows_.find(id);
        if (it == windows_.end() || !it->second.editor || it->second.editor->isReadOnly() ||
            !it->second.editor->document()->isModified())
            return;
        const std::string& file = it->second.edit_file;
        const QString text = qs("The text " + (file.empty() ? std::string("typed") : "of " + file) +
                                " has changed. Save it?");
        if (QMessageBox::question(it->second.widget, QStringLiteral("Save"), text,
                                  QMessageBox::Save | QMessageBox::Discard, QMessageBox::Save) == QMessageBox::Save)
            save_editor(id);
    }
    // Saves a window's editor text to its file (asking a name when it has
    // none) by a replacement write, so that a failed save leaves the old file
    // as it was; the text goes back in the line ends and the encoding it was
    // read in. A failure is shown in a box.
    void save_editor(int id) {
        auto it = windows_.find(id);
        if (it == windows_.end() || !it->second.editor || it->second.editor->isReadOnly()) return;
        Window& win = it->second;
        if (win.edit_file.empty()) {
            const QString name = QFileDialog::getSaveFileName(win.widget, QStringLiteral("Save the text as"));
            if (name.isEmpty()) return;
            win.edit_file = name.toStdString();
        }
        QString t = win.editor->toPlainText();
        if (win.crlf) t.replace(QChar('\n'), QStringLiteral("\r\n"));
        const QByteArray b = win.utf8 ? t.toUtf8() : t.toLatin1();
        std::string bytes(b.constData(), static_cast<std::size_t>(b.size()));
        core::Replacement_File out;
        bool ok = out.open(win.edit_file);
        if (ok) {
            out.write(bytes);
            ok = out.commit();
        }
        if (ok) {
            win.editor->document()->setModified(false);
        } else {
            QMessageBox::warning(win.widget, QStringLiteral("Save"),
                                 qs("The file " + win.edit_file + " cannot be written; it is left as it was."));
        }
    }
    qt_detail::Graphics graphics_;
    qt_detail::Gl_Views gl_views_;
    qt_detail::Gl_Areas gl_areas_;
    std::unique_ptr<QApplication> app_;
    bool waiting_for_program_ = false;
    std::map<int, Window> windows_;
    // Actions by command id: those of the menu bar (popups by their menu
    // action) and those of the tool bar; their widgets own them.
    std::multimap<int, QAction*> menu_actions_, tool_actions_;
    std::vector<QLabel*> status_labels_;
    std::map<int, Tool_Bar_Resource> slot_bars_;  // the loaded bars by slot
    std::map<int, Dialog_View> dialogs_;
    std::map<int, QTimer*> timers_;  // the running timers by number
};

bool dropping_user_actions() { return active && active->waiting_for_program(); }

std::unique_ptr<Backend> make_qt_backend() { return std::make_unique<Qt_Backend>(); }

[[maybe_unused]] const bool registered = Register_Backend("qt", &make_qt_backend);

}  // namespace

QWidget* Qt_Window_Widget(int window) { return active ? active->widget(window) : nullptr; }

QDialog* Qt_Dialog_Widget(int dialog) { return active ? active->dialog_widget(dialog) : nullptr; }

}  // namespace kestrel::gui
