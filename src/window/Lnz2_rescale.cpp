/*
 * Builds the rescale dialog by hand with fixed geometry: two identical groups of energy, mass and
 * charge fields, the present beam on the left and the new beam on the right, both filled from the
 * owner's present beam. Button1Click reads both beams and the owner's two read-back currents, and
 * passes them with the controller's current limits to ComputeRescale. On success it copies the
 * result vector. In rescale mode it asks before handing all seven values to the owner; in
 * confirmation mode it only accepts, and the caller then reads ResultVector or NewBeam.
 */
#include "window/Lnz2_rescale.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <iterator>

#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_numdisp.h"
#include "support/Vqs_sysutil.h"
#include "window/Lnz2_winhooks.h"

namespace {
const char* const kFormats[3] = {"#0.0000#", "#0.000", "#0.#"};
const char* const kLabels[3] = {"Energy, MeV", "Mass a.m.u", "Charge"};

// Fills edits with three fields in kLabels order (energy, mass, charge), each using the kFormats
// entry of the same index; the caller picks them up by index 0..2.
QGroupBox* BeamGroup(const QString& title, QWidget* parent, TLnz2NumEdit** edits) {
  auto* g = new QGroupBox(title, parent);
  for (int k = 0; k < 3; ++k) {
    auto* l = new QLabel(QString::fromLatin1(kLabels[k]), g);
    l->move(12, 30 + k * 34);
    l->resize(110, 24);
    edits[k] = new TLnz2NumEdit(g);
    edits[k]->SetFormat(QString::fromLatin1(kFormats[k]));
    edits[k]->setGeometry(126, 28 + k * 34, 110, 28);
  }
  g->resize(250, 30 + 3 * 34 + 8);
  return g;
}
}  // namespace

TLnz2Rescale::TLnz2Rescale(TLnz2SettingsTarget& Owner, int Mode)
    : QDialog(Owner.TargetWidget(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), owner_(Owner), mode_(Mode) {
  setObjectName(QStringLiteral("Lnz2Rescale"));
  setWindowTitle(QStringLiteral("Rescale to new beam"));
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);

  TLnz2NumEdit* present[3];
  TLnz2NumEdit* next[3];
  GroupBox1 = BeamGroup(QStringLiteral("Current beam parameters"), this, present);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->move(10, 10);
  GroupBox2 = BeamGroup(QStringLiteral("New beam parameters"), this, next);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->move(GroupBox1->x() + GroupBox1->width() + 10, 10);
  edE0 = present[0];
  edM0 = present[1];
  edQ0 = present[2];
  edE1 = next[0];
  edM1 = next[1];
  edQ1 = next[2];

  Button1 = new QPushButton(QStringLiteral("Rescale"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Return in a field confirms, as the button does.
  Button1->setDefault(true);
  Button1->setGeometry(GroupBox2->x() + GroupBox2->width() - 2 * 100 - 10, GroupBox1->y() + GroupBox1->height() + 12,
                       100, 32);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setAutoDefault(false);
  Button2->setGeometry(Button1->x() + Button1->width() + 10, Button1->y(), 100, 32);
  connect(Button1, &QPushButton::clicked, this, &TLnz2Rescale::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

  setFixedSize(GroupBox2->x() + GroupBox2->width() + 10, Button1->y() + Button1->height() + 10);
  FormCreate();
}

void TLnz2Rescale::FormCreate() {
  const TLnz2Beam beam = owner_.PresentBeam();
  edE0->SetValue(beam.Energy);
  edE1->SetValue(beam.Energy);
  edM0->SetValue(beam.Mass);
  edM1->SetValue(beam.Mass);
  edQ0->SetValue(beam.Charge);
  edQ1->SetValue(beam.Charge);
  // Confirmation mode hides the present-beam group and moves the new-beam group into its place, so
  // only the beam to confirm shows and the dialog shrinks to one column with a single button.
  if (mode_ != 0) {
    setWindowTitle(QStringLiteral("Confirm beam parameters"));
    GroupBox1->hide();
    GroupBox2->move(GroupBox1->pos());
    Button1->setText(QStringLiteral("Confirm"));
    Button1->move(GroupBox2->x() + GroupBox2->width() - Button1->width(), 2 * GroupBox1->y() + GroupBox1->height());
    Button2->hide();
    setFixedSize(GroupBox2->x() + GroupBox2->width() + 10, Button1->y() + Button1->height() + GroupBox1->y());
  }
}

TLnz2Beam TLnz2Rescale::NewBeam() const { return {edE1->Value(), edM1->Value(), edQ1->Value()}; }

void TLnz2Rescale::Button1Click() {
  const TLnz2Beam present{edE0->Value(), edM0->Value(), edQ0->Value()};
  const double readback[2] = {owner_.ReadbackCurrent(0), owner_.ReadbackCurrent(1)};
  const TCtrlDef& d = owner_.ControllerDefinition();
  // The first argument tells ComputeRescale which mode runs; d.iMin and d.iMax are the current
  // limits the scaled currents are checked against.
  const TRescaleResult r = ComputeRescale(mode_ != 0, present, NewBeam(), readback, d.iMin, d.iMax);
  if (r.Outcome != roOk) {
    ShowMessageDlg(RescaleErrorText(r.Outcome), mtWarning, mbOK, 0);
    return;
  }
  // result_ changes only after a successful computation; after an error it keeps the vector it
  // held before.
  std::copy(std::begin(r.Values), std::end(r.Values), result_);
  if (mode_ != 0) {
    accept();
    return;
  }
  if (ShowMessageDlg(RescaleQuestion(r.Values[0], r.Values[1]), mtConfirmation, mbYes | mbNo, 0) == mrYes) {
    // A count of 7 applies the currents and the new beam together.
    owner_.ApplySettings(result_, 7);
    accept();
  }
}

void TLnz2Rescale::keyPressEvent(QKeyEvent* e) {
  // F1 opens the help file at this dialog's context; every other key keeps QDialog's handling,
  // including Return for the default button and Escape for reject.
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QDialog::keyPressEvent(e);
}
