#include <QList>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/logging.h"
#include "base/verify.h"

namespace trivora {
namespace {

struct Logged {
  QtMsgType type;
  QString category;
  QString text;
};

QList<Logged>* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (captured) captured->append({type, QString::fromLatin1(context.category), text});
}

// Collects what is logged while it lives, with invariant failures recoverable
// as in a release build.
class ReleaseBehaviour {
 public:
  ReleaseBehaviour() : fatal_before_(verify_fatal()) {
    set_verify_fatal(false);
    captured = &messages;
    previous_ = qInstallMessageHandler(capture);
  }
  ~ReleaseBehaviour() {
    qInstallMessageHandler(previous_);
    captured = nullptr;
    set_verify_fatal(fatal_before_);
  }
  QList<Logged> messages;

 private:
  bool fatal_before_;
  QtMessageHandler previous_ = nullptr;
};

int checked(int value) {
  VERIFY_OR_DEBUG_ASSERT(value > 0) { return -1; }
  return value;
}

TEST(VerifyOrDebugAssert, TheTestSuiteRunsWithFailuresFatal) { EXPECT_TRUE(verify_fatal()); }

TEST(VerifyOrDebugAssert, AHoldingInvariantRunsNoRecoveryAndLogsNothing) {
  ReleaseBehaviour release;
  EXPECT_EQ(checked(5), 5);
  EXPECT_TRUE(release.messages.isEmpty());
}

TEST(VerifyOrDebugAssert, ABrokenInvariantInAReleaseBuildIsLoggedAndRecovered) {
  ReleaseBehaviour release;
  EXPECT_EQ(checked(0), -1);
  ASSERT_EQ(release.messages.size(), 1);
  EXPECT_EQ(release.messages[0].type, QtCriticalMsg);
  EXPECT_EQ(release.messages[0].category, QStringLiteral("trivora.app"));
  EXPECT_TRUE(release.messages[0].text.contains(QStringLiteral("value > 0")));
}

TEST(VerifyOrDebugAssertDeathTest, ABrokenInvariantInTheTestSuiteStopsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef Q_OS_WIN
  // On Windows Qt writes its messages to stderr only when the process has a
  // console window, and to the debugger's output otherwise; the death test's
  // child, started again by this program, has none under a test runner that
  // gives it pipes. Qt's own switch sends them to stderr, where the message
  // is read back.
  const QByteArray forced_before = qgetenv("QT_FORCE_STDERR_LOGGING");
  qputenv("QT_FORCE_STDERR_LOGGING", "1");
  const auto restore = qScopeGuard([&] {
    if (forced_before.isNull())
      qunsetenv("QT_FORCE_STDERR_LOGGING");
    else
      qputenv("QT_FORCE_STDERR_LOGGING", forced_before);
  });
#endif
  EXPECT_DEATH(checked(0), "Invariant failed: value > 0");
}

TEST(CurrentExceptionText, NamesTheCaughtFailure) {
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    EXPECT_EQ(current_exception_text(), "disk full");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(current_exception_text(), "an exception that is not a std::exception");
  }
}

TEST(LoggingCategories, OneNamePerSubsystemWithDebugOffByDefault) {
  const QList<const QLoggingCategory*> categories = {&log_app(), &log_packs(), &log_show(), &log_sound()};
  QStringList names;
  for (const QLoggingCategory* category : categories) {
    names.append(QString::fromLatin1(category->categoryName()));
    EXPECT_TRUE(category->isWarningEnabled());
    EXPECT_FALSE(category->isDebugEnabled());
  }
  EXPECT_EQ(names, (QStringList{"trivora.app", "trivora.packs", "trivora.show", "trivora.sound"}));
}

}  // namespace
}  // namespace trivora
