// The generated SOAP client and its namespace table in one object. libgsoap++ needs the table whenever
// any generated code is linked, and a linker may take a generated object for an unrelated template
// instance it happens to hold (a program that makes no SOAP call at all): the table must come with it.
#include "soapC.cpp"
#include "soapjcjkServiceSoapBindingProxy.cpp"

#include "jcjkServiceSoapBinding.nsmap"
