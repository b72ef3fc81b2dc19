// The settings push: at every start each setting goes to the current device
// as a VS parameter, in a fixed order, followed by the per-side values.
#pragma once

class CScanner;
class CSettings;

void push_settings(CSettings& settings, CScanner& scanner);
