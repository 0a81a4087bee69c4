#pragma once
// The ISA-18.1 state diagram: the five state boxes laid out on a grid and the twelve labelled
// transitions drawn between them, black when the transition can happen with the current
// settings and silver otherwise.
#include <QWidget>
#include <array>

#include "isa/isamaps.h"

namespace vekui {

class TIsaDiagram : public QWidget {
  Q_OBJECT
 public:
  // boxes: Normal, First Alarm, Momentary, Acknowledged, Ring Back (vek::eIsaBox order); they
  // become children of the diagram.
  TIsaDiagram(const vek::TIsaMaps& model, const std::array<QWidget*, 5>& boxes,
              QWidget* parent = nullptr);

  // The two ends and the label anchor of transition i, in diagram coordinates.
  struct tPath {
    QVector<QPointF> points;
    QPointF label;
  };
  tPath Path(int i) const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const vek::TIsaMaps& model_;
  std::array<QWidget*, 5> boxes_;
};

}  // namespace vekui
