// Installs the front end's services in the application: the window skin,
// the language resources and the information box.
#pragma once

void RegisterFrontendModules();
