DROP FUNCTION IF EXISTS f_crear_persona;
CREATE FUNCTION f_crear_persona() RETURNS int(11)
    MODIFIES SQL DATA
begin
  insert into pers (nombres, nombre, apellido, Laborando, PerBase, PerTrab, Sueldos, Bonificacion,
                    DescLey, otBonificacion, caja_ahorro, codmarcaje, FechaIngreso)
  values ('', '', '', 1, 30, 30, 0, 0, 0, 0, 0, 0, now());
  return last_insert_id();
end;
