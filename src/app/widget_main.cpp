#include "app/widget_main.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "app/controller.h"
#include "app/elided_label.h"
#include "app/event_task.h"
#include "app/state.h"
#include "base/console.h"

namespace quendle::app {
namespace {

constexpr const char* kSelectInputDeviceText = "Select Input Device:";
constexpr const char* kSelectPlaceholderText = "(Select one)";
constexpr const char* kTestText = "Test";
constexpr const char* kBindingCaptionText = "Push to Talk binding:";
constexpr const char* kOnlyLoLText = "Only League of Legends";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Main::Main(State& appState, Controller& ctrl, EventTask& events, QWidget* parent)
    : QWidget(parent),
      appState(appState),
      ctrl(ctrl),
      echoTest_([&ctrl] { return ctrl.StartEcho(); }),
      events_(events),
      container_(new QStackedLayout(this)) {
  container_->setContentsMargins(0, 0, 0, 0);
}

void Main::Refresh() {
  rebuilding_ = true;
  if (content_) {
    container_->removeWidget(content_);
    content_->hide();
    // Deleted once control is back in the event loop: a handler of the old content may be
    // what asked for this rebuild.
    content_->deleteLater();
  }
  content_ = createContent();
  container_->addWidget(content_);
  rebuilding_ = false;
}

void Main::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
      break;
    default:
      return;
  }
  // One theme change arrives as several events; they are folded into one rebuild after them.
  // Changes caused by the rebuild itself are ignored, so a rebuild never triggers another.
  if (!content_ || rebuilding_ || refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshQueued_ = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

QWidget* Main::createContent() {
  auto* content = new QWidget(this);
  Controller* controller = &ctrl;
  EventTask* events = &events_;

  // Device select: the options in the order the device table yields them.
  auto* select = new QComboBox(content);
  select->setPlaceholderText(kSelectPlaceholderText);
  select->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  select->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  std::vector<std::string> names = appState.DevicesName();
  for (const std::string& name : names) select->addItem(Q(name));
  select->setCurrentIndex(-1);
  QObject::connect(select, &QComboBox::currentIndexChanged, select, [select, controller, events](int index) {
    if (index < 0) return;
    std::string name = select->itemText(index).toStdString();
    events->Post([controller, name] { controller->SetCurrentDevice(name); });
  });
  // A stored name that is one of the options is selected, which stores it again through the
  // handler; any other name leaves the placeholder and stores nothing.
  std::string stored = appState.SelectedDeviceName();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == stored) {
      select->setCurrentIndex(static_cast<int>(i));
      break;
    }
  }
  deviceSelect_ = select;

  // The binding label, in bold; empty for an empty binding. A long binding is cut short on
  // screen so the window keeps its size and the Change binding button stays in view.
  auto* binding = new ElidedLabel(Q(appState.RecordingBingString()), content);
  QFont bold = binding->font();
  bold.setBold(true);
  binding->setFont(bold);
  keyBindingEntry_ = binding;

  auto* changeBinding = new QPushButton(kChangeBindingText, content);
  QObject::connect(changeBinding, &QPushButton::clicked, changeBinding, [changeBinding, controller] {
    changeBinding->setEnabled(false);
    changeBinding->setText(kPressAnyKeysText);
    // Only an atomic store: done here so the capture is on before the next key arrives, even
    // while an echo test holds the event task.
    controller->RecordBind();
  });
  setKeyBindingBtn_ = changeBinding;

  // The option: a new box is off, so only an option stored on calls the handler (and stores
  // on again).
  auto* onlyLoL = new QCheckBox(kOnlyLoLText, content);
  QObject::connect(onlyLoL, &QCheckBox::toggled, onlyLoL, [controller, events](bool checked) {
    events->Post([controller, checked] { controller->SetOnlyLoL(checked); });
  });
  onlyLoL->setChecked(appState.OnlyLoL());
  optOnlyLoL_ = onlyLoL;

  auto* test = new QPushButton(kTestText, content);
  QObject::connect(test, &QPushButton::clicked, test, [this, events] {
    events->Post([echo = echoTest_] {
      base::Status status = echo();
      if (!status) base::PrintLine(status.error().Message());
    });
  });
  testBtn_ = test;

  // Row 1: the caption.
  auto* rows = new QVBoxLayout(content);
  // The window's own margins frame the content; none are added here.
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(new QLabel(kSelectInputDeviceText, content));

  // Row 2: the select at its own width, the Test button right of it.
  auto* deviceRow = new QHBoxLayout;
  auto* selectColumn = new QVBoxLayout;
  selectColumn->addWidget(select);
  deviceRow->addLayout(selectColumn);
  deviceRow->addWidget(test);
  deviceRow->addStretch(1);
  rows->addLayout(deviceRow);

  // Row 3: caption and binding at the left, Change binding at the row's right edge.
  auto* bindingRow = new QHBoxLayout;
  bindingRow->addWidget(new QLabel(kBindingCaptionText, content));
  bindingRow->addWidget(binding);
  bindingRow->addStretch(1);
  bindingRow->addWidget(changeBinding);
  rows->addLayout(bindingRow);

  // Row 4: the option.
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(onlyLoL);
  optionRow->addStretch(1);
  rows->addLayout(optionRow);
  rows->addStretch(1);
  return content;
}

}  // namespace quendle::app
