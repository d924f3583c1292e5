// The platform's application object for Objective-C.
#ifndef PLATFORM_OBJC_UIKIT_H
#define PLATFORM_OBJC_UIKIT_H

#include <Foundation/Foundation.h>

@interface UIApplication : NSObject
+ (UIApplication *)sharedApplication;  // lives for the process
@end

#endif
