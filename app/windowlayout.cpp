/*
 * Holds the main window as constant tables and hands them out as views through one function;
 * nothing here creates a widget. The tables are joined by control name as plain text: "DBGrid3" is
 * placed by the layout table, given its four columns by the second and its spoken name by the
 * third. The compiler checks none of these links, so a renamed control has to be renamed in all
 * three. A control's data source number decides whose rows it shows, so two boxes side by side can
 * read different tables: "DBEdit4" takes ReceiptNum from table 1, "DBEdit7" DocEntry from table 3.
 */
#include "windowlayout.h"

namespace orvane {

namespace {

// The window's layout, pixels at 96 dots per inch. Labels first, then the controls in tab order.
const ControlSpec kLayout[] = {
    {"Label1", ControlKind::Label, 32, 35, 26, 13, "Folio:", 0, false},
    {"Label2", ControlKind::Label, 32, 67, 33, 13, "Fecha:", 0, false},
    {"Label3", ControlKind::Label, 32, 99, 37, 13, "Cliente:", 0, false},
    {"Label4", ControlKind::Label, 32, 131, 42, 13, "Importe:", 0, false},
    {"Label5", ControlKind::Label, 253, 131, 21, 13, "IVA:", 0, false},
    {"Label6", ControlKind::Label, 438, 131, 28, 13, "Total:", 0, false},
    {"Label7", ControlKind::Label, 488, 24, 177, 23, "FACTURAS DE SAP", 0, false},
    {"Label8", ControlKind::Label, 16, 360, 90, 13, "Pagos Efectuados:", 0, false},
    {"Label9", ControlKind::Label, 476, 53, 59, 13, "Buscar folio:", 0, false},
    {"Label10", ControlKind::Label, 352, 357, 85, 13, "Notas de Credito:", 0, false},
    {"Label11", ControlKind::Label, 16, 461, 81, 13, "Reconciliaciones:", 0, false},
    // The window's states, each hidden while there is nothing to say: in the strip above the navigator,
    // and under the search box (right-aligned, so that it ends beneath the box).
    {"Label12", ControlKind::Label, 32, 8, 100, 13, "Solo consulta", 0, false},
    {"Label13", ControlKind::Label, 177, 8, 240, 13, "Sin conexión con el servidor", 0, false},
    {"Label14", ControlKind::Label, 320, 77, 280, 13, "", 0, false},
    // Tab order from here; the navigator holds place 0 but is never a tab stop.
    {"DBNavigator1", ControlKind::Navigator, 177, 29, 240, 25, nullptr, 1, false},
    {"DBEdit1", ControlKind::DBEdit, 88, 32, 65, 21, "DocNum", 1, true},
    {"DBEdit2", ControlKind::DBEdit, 88, 64, 65, 21, "DocDate", 1, true},
    {"DBEdit3", ControlKind::DBEdit, 88, 96, 393, 21, "CardName", 1, true},
    {"DBEdit5", ControlKind::DBEdit, 280, 128, 121, 21, "VatSum", 1, true},
    {"DBEdit6", ControlKind::DBEdit, 472, 128, 121, 21, "DocTotal", 1, true},
    {"Edit1", ControlKind::Edit, 88, 128, 124, 21, nullptr, 0, false},
    {"DBGrid2", ControlKind::DBGrid, 8, 376, 313, 73, nullptr, 3, false},
    {"DBEdit4", ControlKind::DBEdit, 605, 82, 84, 21, "ReceiptNum", 1, false},
    {"Edit2", ControlKind::Edit, 541, 53, 68, 21, nullptr, 0, false},
    {"Button1", ControlKind::Button, 615, 53, 75, 21, "Buscar", 0, false},
    {"DBGrid3", ControlKind::DBGrid, 344, 376, 345, 73, nullptr, 4, false},
    {"DBEdit7", ControlKind::DBEdit, 605, 109, 84, 21, "DocEntry", 3, false},
    {"DBGrid1", ControlKind::DBGrid, 8, 168, 681, 179, nullptr, 2, true},
    {"DBGrid4", ControlKind::DBGrid, 8, 480, 681, 73, nullptr, 5, false},
};

// The second text is a database field name and keeps its spelling, "Dscription" included; only the
// title is free wording. Widths share the grid's own width with its indicator column and frame:
// those of "DBGrid1" add up to 643 of its 681 pixels, so widening a column by more than the
// remaining 38 cannot fit.
const ColumnSpec kColumns[] = {
    {"DBGrid1", "ItemCode", "Producto", 59}, {"DBGrid1", "Dscription", "Descripción", 364},
    {"DBGrid1", "Quantity", "Cantidad", 61}, {"DBGrid1", "Price", "Precio", 70},
    {"DBGrid1", "LineTotal", "Importe", 89}, {"DBGrid2", "DocDate", "Fecha", 78},
    {"DBGrid2", "DocNum", "Folio", 41},      {"DBGrid2", "DocTotal", "Importe", 81},
    {"DBGrid2", "Series", nullptr, 43},      {"DBGrid3", "DocDate", "Fecha", 82},
    {"DBGrid3", "DocNum", "Folio", 48},      {"DBGrid3", "DocTotal", "Importe", 84},
    {"DBGrid3", "Series", nullptr, 48},      {"DBGrid4", "DocDate", "Fecha", 82},
    {"DBGrid4", "DocNum", "Folio", 48},      {"DBGrid4", "DocTotal", "Importe", 84},
    {"DBGrid4", "Series", nullptr, 48},
};

// A grid under a caption has both a label and a name, the name being the caption without its
// colon. "DBGrid1" has no caption in the layout, so its name is all there is to say for it.
const NameSpec kNames[] = {
    {"DBEdit1", "Label1", nullptr},
    {"DBEdit2", "Label2", nullptr},
    {"DBEdit3", "Label3", nullptr},
    {"Edit1", "Label4", nullptr},
    {"DBEdit5", "Label5", nullptr},
    {"DBEdit6", "Label6", nullptr},
    {"Edit2", "Label9", nullptr},
    {"DBGrid2", "Label8", "Pagos Efectuados"},
    {"DBGrid3", "Label10", "Notas de Credito"},
    {"DBGrid4", "Label11", "Reconciliaciones"},
    {"DBGrid1", nullptr, "Líneas"},
};

} // namespace

// The spans point into the arrays above, which last as long as the program, so the result may be
// copied and kept freely. Their lengths come from the arrays, so a new row needs no count changed.
WindowLayout WindowLayout::program() { return {kLayout, kColumns, kNames}; }

} // namespace orvane
