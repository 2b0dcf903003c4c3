// Placeholder until this subsystem lands.
#include "app/trivora_app.h"
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

namespace trivora {
void TrivoraApp::setup_scroll_container() {
  main_canvas = new QScrollArea(root);
  root->setCentralWidget(main_canvas);
  main_scrollbar = main_canvas->verticalScrollBar();
  scrollable_frame = new QWidget;
  main_canvas->setWidget(scrollable_frame);
  main_canvas->setWidgetResizable(true);
}
void TrivoraApp::setup_ui() {
  quiz_selector = new QComboBox(scrollable_frame);
  tree = new QTreeWidget(scrollable_frame);
  lbl_countdown_main = new QLabel(QStringLiteral("00:00.0"), scrollable_frame);
  display_box = new QLabel(QStringLiteral("SELECT A GAME PACK"), scrollable_frame);
  host_log = new QListWidget(scrollable_frame);
  timer_heartbeat();
}
void TrivoraApp::set_mode(const QString& mode) { current_game_mode.set(mode); }
void TrivoraApp::show_manual() {}
}  // namespace trivora
