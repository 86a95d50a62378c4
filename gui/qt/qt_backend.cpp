// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend: QMessageBox for boxes, top-level widgets for the
// root and child windows, a QPlainTextEdit for editors, QFileDialog for the
// selectors. Close requests and user actions go into the layer's FIFO.
#include "kestrel/gui/qt_backend.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <map>
#include <memory>

#include "kestrel/gui/backend.hpp"

namespace kestrel::gui {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The editor shows line ends as the widget does: CR LF and lone CR become LF.
QString editor_text(std::string_view s) {
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}

// Turns the kit's filter "Label|*.a; *.b|Label2|*.c|" into Qt's "Label (*.a *.b);;Label2 (*.c)".
QString qt_filter(std::string_view filter) {
    const QStringList parts = qs(filter).split(QChar('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QChar(';'), QChar(' '));
        out << parts[i].trimmed() + " (" + pattern.simplified() + ")";
    }
    return out.join(QStringLiteral(";;"));
}

// Turns a close of a window by the user into a close request message; the
// program decides whether the window goes.
class Close_Filter final : public QObject {
public:
    Close_Filter(int id, QObject* parent) : QObject(parent), id_(id) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            Message m;
            m.kind = Message_Kind::Close_Request;
            m.window = id_;
            Post_Message(m);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int id_;
};

class Qt_Backend;
Qt_Backend* active = nullptr;

class Qt_Backend final : public Backend {
public:
    Qt_Backend() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "kestrel";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
        }
        active = this;
    }
    ~Qt_Backend() override {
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

    void window_opened(const Window_Model& w) override {
        QWidget* parent = w.id == Root_Window ? nullptr : widget(Root_Window);
        QWidget* widget = w.id == Root_Window ? new QMainWindow : new QWidget(parent, Qt::Window);
        widget->setWindowTitle(qs(w.title));
        if (w.width > 0 && w.height > 0) widget->resize(w.width, w.height);
        widget->installEventFilter(new Close_Filter(w.id, widget));
        widget->show();
        windows_[w.id] = {widget, nullptr};
    }
    void window_closed(const Window_Model& w) override {
        auto it = windows_.find(w.id);
        if (it == windows_.end()) return;
        QWidget* widget = it->second.widget;
        windows_.erase(it);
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
        auto it = windows_.find(w.id);
        if (it == windows_.end()) return;
        auto& win = it->second;
        if (!win.editor) {
            win.editor = new QPlainTextEdit;
            win.editor->setLineWrapMode(QPlainTextEdit::NoWrap);
            if (auto* main = qobject_cast<QMainWindow*>(win.widget)) {
                main->setCentralWidget(win.editor);
            } else {
                auto* layout = new QVBoxLayout(win.widget);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(win.editor);
            }
        }
        win.editor->setReadOnly(w.edit_options == Edit_Options::Edit_Viewer);
        win.editor->setPlainText(editor_text(w.text));
    }
    void editor_inserted(const Window_Model& w, std::size_t offset, std::string_view text) override {
        auto it = windows_.find(w.id);
        if (it == windows_.end() || !it->second.editor) return;
        QPlainTextEdit* e = it->second.editor;
        if (offset + text.size() == w.text.size() && (offset == 0 || w.text[offset - 1] != '\r')) {
            QTextCursor c = e->textCursor();
            c.movePosition(QTextCursor::End);
            c.insertText(editor_text(text));
        } else {
            e->setPlainText(editor_text(w.text));
        }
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

    Selector_Answer select(const Selector_Request& r) override {
        QString path;
        QWidget* parent = QApplication::activeWindow();
        if (r.kind == Selector_Kind::Directory)
            path = QFileDialog::getExistingDirectory(parent, qs(r.title), qs(r.start));
        else if (r.flags & Select_Save)
            path = QFileDialog::getSaveFileName(parent, qs(r.title), qs(r.start), qt_filter(r.filter));
        else
            path = QFileDialog::getOpenFileName(parent, qs(r.title), qs(r.start), qt_filter(r.filter));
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

    void root_menu_loaded(const Menu_Resource&) override {}
    void tool_bar_loaded(const Tool_Bar_Resource&) override {}
    void menu_state_set(int, Menu_State_Kind, Item_State) override {}
    void menu_string_set(int, std::string_view) override {}
    void status_bar_laid_out(const Window_Model&) override {}
    void status_bar_written(const Window_Model&, int, std::string_view) override {}
    void dialog_loaded(const Dialog_Model&) override {}
    void dialog_shown(const Dialog_Model&) override {}
    void dialog_selected(const Dialog_Model&) override {}
    void field_called(const Dialog_Model&, int, const Field_Model*, Field_Call) override {}
    void wait_for_dialog(const Dialog_Model&) override { wait_for_messages(); }
    void dialog_closed(const Dialog_Model&, int) override {}
    void dialog_unloaded(const Dialog_Model&) override {}
    void help_file(std::string_view) override {}

private:
    struct Window {
        QWidget* widget = nullptr;
        QPlainTextEdit* editor = nullptr;
    };
    std::unique_ptr<QApplication> app_;
    std::map<int, Window> windows_;
};

std::unique_ptr<Backend> make_qt_backend() { return std::make_unique<Qt_Backend>(); }

[[maybe_unused]] const bool registered = Register_Backend("qt", &make_qt_backend);

}  // namespace

QWidget* Qt_Window_Widget(int window) { return active ? active->widget(window) : nullptr; }

}  // namespace kestrel::gui
