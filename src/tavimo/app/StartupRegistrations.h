#pragma once

// Makes the start-up's QML names known: the enumeration holders under their own URIs (QML
// reads their values by name and cannot create them) and the classes that the QML files
// import outside the module "Tavimo". GUI thread, after the QML engine exists and before the
// main file loads.
void registerStartupQmlTypes();
