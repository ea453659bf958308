#pragma once
// The cloud module's results: the figure of what the ticked copies free,
// everything downloaded, the provider strip, the note that nothing is
// deleted, and the file list; or, when the scan found no cloud folder at
// all, `NoCloud`. Reads the app's cloud session and changes only its filter
// and ticks; the action orb scans and frees.
#include <QLabel>
#include <QStackedLayout>
#include <QWidget>

#include "kit/cloud/cloud_session.h"
#include "ui/cloud/cloud_file_list.h"
#include "ui/cloud/provider_strip.h"
#include "ui/design/figures.h"

namespace sorvel::cloud {

// The page without any cloud: the module's artwork and the words that say
// how to get one.
class NoCloud : public QWidget {
  Q_OBJECT
 public:
  explicit NoCloud(QWidget* parent = nullptr);
  QLabel* title() const { return title_; }
  QLabel* body() const { return body_; }

  static constexpr double artSize = 300;
  static constexpr int textSpacing = 12;
  static constexpr int textWidth = 480;

 private:
  QLabel* title_;
  QLabel* body_;
};

class CloudResults : public QWidget {
  Q_OBJECT
 public:
  explicit CloudResults(kit::CloudSession& session, QWidget* parent = nullptr);

  bool showsNoCloud() const { return stack_->currentWidget() == noCloud_; }
  design::BigNumber* figure() const { return figure_; }
  QLabel* total() const { return total_; }
  ProviderStrip* strip() const { return strip_; }
  CloudFileList* list() const { return list_; }
  NoCloud* noCloud() const { return noCloud_; }

  static constexpr int spacing = 16;

  // "<size> descargados en total".
  static QString totalText(std::uint64_t bytes);

 private:
  void refresh();

  kit::CloudSession& session_;
  QStackedLayout* stack_;
  QWidget* content_;
  design::BigNumber* figure_;
  QLabel* total_;
  ProviderStrip* strip_;
  CloudFileList* list_ = nullptr;
  NoCloud* noCloud_;
};

}  // namespace sorvel::cloud
