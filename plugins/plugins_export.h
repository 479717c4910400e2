#pragma once

#include <QtGlobal>

// The plug-ins are one shared library for the host and the application library alike.
#if defined(QP_PLUGINS_LIBRARY)
#define PLUGINS_EXPORT Q_DECL_EXPORT
#else
#define PLUGINS_EXPORT Q_DECL_IMPORT
#endif
