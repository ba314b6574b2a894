// The commands of kestrow-cli. Each returns the exit status; errors travel as exceptions.
#pragma once

#include "arguments.h"

namespace kestrow::cli {

int ListAliases(const TArguments& arguments);
int ListTables(const TArguments& arguments);
int Generate(const TArguments& arguments);
int GenerateDemo(const TArguments& arguments);
int Exec(const TArguments& arguments);
// remote ... providers: the provider names of an application server, one a line;
// remote ... generate: a provider's records written as generate writes a local table's.
int Remote(const TArguments& arguments);

}  // namespace kestrow::cli
