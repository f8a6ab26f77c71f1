/*
 * Hands a Form 4562 builder thirteen in-memory tables to fill, so that tests can read each line's
 * figures back from them. The set-up creates the tables from a list of column shapes, and Form
 * connects them to the builder of a new calculator before giving it the tax year. Shapes, tables
 * and the builder's dataset pointers are matched by position alone, so a change of order in one
 * list has to be made in the others. The fixture owns the tables and the builder gets bare
 * pointers; two calculators made in one test therefore share the same tables.
 */
#pragma once
// Form 4562 over a calculated company: the form builder given one detail dataset a line (the
// columns each line's report reads), the figures read back from them.
#include "AssetCalcFixture.h"

#include "engine/uForm4562.h"
#include "platform/data/MemTable.h"

#include <memory>
#include <utility>
#include <vector>

namespace form4562_testing {

using FT = tdb::FieldType;
using Fields = std::vector<std::pair<const char*, FT>>;

inline const Fields CommonLine = {{"Period", FT::Float},    {"Description", FT::String}, {"ServiceDate", FT::Date},
                                  {"Basis", FT::Currency},  {"convention", FT::String},  {"Method", FT::String},
                                  {"deduction", FT::Currency}};

inline Fields Plus(Fields f, const Fields& more)
{
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

} // namespace form4562_testing

class Form4562Fixture : public AssetCalcTest
{
protected:
    using FT = tdb::FieldType;
    using Fields = form4562_testing::Fields;

    void SetUp() override
    {
        AssetCalcTest::SetUp();
        using namespace form4562_testing;
        const Fields shapes[13] = {
            {{"Descript", FT::String}, {"Cost_Tax", FT::Float}, {"Sec179Tax", FT::Float}},  // line 6
            CommonLine,                                                                      // line 14
            CommonLine,                                                                      // line 15
            CommonLine,                                                                      // line 16
            CommonLine,                                                                      // line 17
            Plus(CommonLine, {{"Tax_Class", FT::String}}),                                   // line 19
            CommonLine,                                                                      // line 20
            CommonLine,                                                                      // railroad
            {{"Description", FT::String}, {"ServiceDate", FT::Date}, {"Basis", FT::Currency}, {"Convention", FT::String},
             {"Method", FT::String}, {"Period", FT::Float}, {"Deduction", FT::Float}},  // line 25
            {{"Description", FT::String}, {"ServiceDate", FT::Date}, {"use", FT::Float}, {"life", FT::Float},
             {"Cost", FT::Currency}, {"Basis", FT::Currency}, {"conv", FT::String}, {"Method", FT::String},
             {"Deduction", FT::Float}, {"Sec179", FT::Currency}},  // line 26
            {{"Description", FT::String}, {"ServiceDate", FT::Date}, {"Basis", FT::Currency}, {"Period", FT::Float},
             {"deduction", FT::Currency}},  // line 42
            {{"Description", FT::String}, {"ServiceDate", FT::Date}, {"Basis", FT::Currency}, {"Period", FT::Float},
             {"deduction", FT::Currency}},  // line 43
            {{"Description", FT::String}, {"ServiceDate", FT::Date}, {"use", FT::Float}, {"life", FT::Float},
             {"Cost", FT::Currency}, {"Basis", FT::Currency}, {"conv", FT::String}, {"Method", FT::String},
             {"Deduction", FT::Float}},  // line 27
        };
        for (int i = 0; i < 13; ++i) {
            subs[i] = std::make_unique<tdb::MemTable>();
            // Only string columns carry a length, 120; the other types pass 0. The definitions
            // must be complete before CreateTable builds the table from them.
            for (const auto& [name, type] : shapes[i])
                subs[i]->AddFieldDef(name, type, type == FT::String ? 120 : 0);
            subs[i]->CreateTable();
        }
    }

    // A report calculator for the year with its form builder given the datasets.
    std::unique_ptr<TAssetCalc> Form(int year)
    {
        auto c = Calculator(year);
        T4562& f = *c->Form4562();
        tdb::DataSet** targets[13] = {&f.Sub1Dataset, &f.Sub2Dataset,  &f.Sub3Dataset,  &f.Sub4Dataset, &f.Sub5Dataset,
                                    &f.Sub6Dataset, &f.Sub7Dataset,  &f.Sub8Dataset,  &f.Sub9Dataset, &f.Sub10Dataset,
                                    &f.Sub11Dataset, &f.Sub12Dataset, &f.Sub13Dataset};
        for (int i = 0; i < 13; ++i)
            *targets[i] = subs[i].get();
        // The year comes last, when all thirteen datasets are already in place.
        f.TaxYear(year);
        return c;
    }

    // A new fixture object is made for each test, so the tables start empty every time.
    std::unique_ptr<tdb::MemTable> subs[13];
};
